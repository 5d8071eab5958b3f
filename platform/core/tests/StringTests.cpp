/*
 * Pins down CString's byte-oriented handling of UTF-8 and the codepage conversion helpers.
 * Case-insensitive comparison, trimming and case changes touch ASCII only, and Compare orders raw
 * bytes, which for valid UTF-8 matches code point order. Find, Replace, Mid and the like work in
 * byte offsets and clamp out-of-range positions, while GetCharCount and LeftChars count whole
 * UTF-8 sequences. The codepage helpers succeed only when a conversion is exact, and the last two
 * tests check every CP932 byte and pair, and every BMP character, against a fresh iconv
 * conversion.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "platform/core/CString.h"
#include "platform/core/CodePage.h"

// Texts used below: "Ｐ" U+FF30 and "ｐ" U+FF50 (full-width letters, FW_P and FW_SMALL_P), "板"
// U+677F (3 bytes), "ｱ" U+FF71 (3 bytes), "😀" U+1F600 (4 bytes).
#define FW_P "\xEF\xBC\xB0"
#define FW_SMALL_P "\xEF\xBD\x90"
#define ITA "\xE6\x9D\xBF"
#define KANA_A "\xEF\xBD\xB1"
#define SMILE "\xF0\x9F\x98\x80"

TEST(AString, ComparesWithoutCaseFoldingAsciiLettersOnly) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"Plate", "plate", 0},
        {"PLATE", "plate", 0},
        {FW_P "late", FW_SMALL_P "late", -1}, // full-width letters are not folded
        {ITA "A", ITA "a", 0},
        {"a", "b", -1},
        {"", "", 0},
        {"ab", "a", 1},
        {"[", "a", -1}, // '[' is above 'Z' but below 'a': folding goes to lower case
    };
    // Only the sign matters, so (r > 0) - (r < 0) collapses any magnitude to -1, 0 or 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        int r = CString(c.a).CompareNoCase(c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
}

TEST(AString, ComparesBytesInCodePointOrder) {
    EXPECT_LT(CString("Z").Compare("a"), 0);
    EXPECT_LT(CString("a").Compare(ITA), 0); // U+0061 < U+677F
    EXPECT_LT(CString(ITA).Compare(SMILE), 0);
    EXPECT_TRUE(CString("abc") < CString("abd"));
    // A null argument compares below a non-empty string, and the result is exactly 1.
    EXPECT_EQ(CString("x").Compare(nullptr), 1);
}

TEST(AString, FindsBytesAndSubstrings) {
    struct Case {
        const char* text;
        const char* sub;
        int start;
        int expected;
    } cases[] = {
        {"Plate", "late", 0, 1},     {"Plate", "LATE", 0, -1}, // case-sensitive
        {"abab", "ab", 1, 2},        {"abab", "ab", 99, -1},     {"abab", "ab", -5, 0},
        {ITA KANA_A "x", "x", 0, 6}, {ITA KANA_A, KANA_A, 0, 3}, {"abc", "", 0, 0},
    };
    // Results are byte offsets: x follows two 3-byte characters, so it sits at 6. A start past the
    // end gives -1, a negative start clamps to 0, and an empty substring matches at the start.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.sub);
        EXPECT_EQ(CString(c.text).Find(c.sub, c.start), c.expected);
    }
    EXPECT_EQ(CString("a.b.c").ReverseFind('.'), 3);
    EXPECT_EQ(CString("abc").FindOneOf("xc"), 2);
    // A start equal to the length finds nothing.
    EXPECT_EQ(CString("abc").Find('c', 3), -1);
}

TEST(AString, ReplacesEveryOccurrenceLeftToRight) {
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* result;
        int count;
    } cases[] = {
        {"aaa", "aa", "b", "ba", 1}, // non-overlapping
        {"Plate~1", "Plate", "Beam", "Beam~1", 1},
        {"xyx", "x", "", "y", 2},
        {ITA "-" ITA, ITA, "b", "b-b", 2},
        {"abc", "z", "q", "abc", 0},
        {"abc", "", "q", "abc", 0},
        {"ab", "b", "bb", "abb", 1},
    };
    // Replace scans left to right and does not re-scan inserted text, so replacing b with bb in ab
    // stops at one. An empty search text changes nothing and returns 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CString s(c.text);
        EXPECT_EQ(s.Replace(c.from, c.to), c.count);
        EXPECT_STREQ(s, c.result);
    }
}

TEST(AString, CountsAndCutsWholeUtf8Characters) {
    struct Case {
        const char* text;
        int count;
        const char* left2;
    } cases[] = {
        {"abc", 3, "ab"},
        {ITA KANA_A "x", 3, ITA KANA_A},
        {"a" SMILE "b", 3, "a" SMILE},
        {"\xE6\x9D", 2, "\xE6\x9D"}, // a cut sequence counts byte by byte
        {"\x80"
         "a",
         2,
         "\x80"
         "a"},
        {"", 0, ""},
    };
    // A cut sequence or a stray continuation byte counts one character per byte. LeftChars never
    // splits a complete sequence, so two characters of a, SMILE, b take 5 bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CString s(c.text);
        EXPECT_EQ(s.GetCharCount(), c.count);
        EXPECT_STREQ(s.LeftChars(2), c.left2);
    }
    EXPECT_STREQ(CString(ITA "x").LeftChars(0), "");
    EXPECT_STREQ(CString(ITA "x").LeftChars(99), ITA "x");
}

TEST(AString, ClampsPositionsOutOfRange) {
    CString s("hello");
    // The negative start clamps to 0 and the count of 3 is kept, giving hel.
    EXPECT_STREQ(s.Mid(-2, 3), "hel");
    EXPECT_STREQ(s.Mid(3, 99), "lo");
    EXPECT_STREQ(s.Mid(9), "");
    EXPECT_STREQ(s.Left(-1), "");
    EXPECT_STREQ(s.Right(99), "hello");
    // Index 5 equals the length, where GetAt returns the terminating NUL.
    EXPECT_EQ(s.GetAt(5), '\0');
    // Delete and Insert return the new length. Deleting from index 3 leaves 3 characters, and
    // inserting past the end appends, giving 4.
    EXPECT_EQ(s.Delete(3, 99), 3);
    EXPECT_STREQ(s, "hel");
    EXPECT_EQ(s.Insert(99, "p"), 4);
    EXPECT_STREQ(s, "help");
}

TEST(AString, FormatsByPrintfRules) {
    CString s;
    s.Format("%s~%d", "Plate", 2);
    EXPECT_STREQ(s, "Plate~2");
    s.AppendFormat(" %.3f|%5s|%-3d|%x", 1.5, "ab", 7, 255u);
    EXPECT_STREQ(s, "Plate~2 1.500|   ab|7  |ff");
    // A 1000-byte argument checks that long output is not truncated.
    std::string longText(1000, 'x');
    s.Format("<%s>", longText.c_str());
    EXPECT_EQ(s.str(), "<" + longText + ">");
    s.Format("%s", ITA);
    EXPECT_STREQ(s, ITA);
}

TEST(AString, TrimsAndChangesCaseOfAsciiOnly) {
    // The full-width letter is neither trimmed nor case-changed; only ASCII whitespace and letters
    // are touched.
    CString s(" \t" FW_SMALL_P "Ab\r\n");
    s.Trim();
    EXPECT_STREQ(s, FW_SMALL_P "Ab");
    s.MakeUpper();
    EXPECT_STREQ(s, FW_SMALL_P "AB");
    s.MakeLower();
    EXPECT_STREQ(s, FW_SMALL_P "ab");
    CString t("xxaxx");
    t.Trim('x');
    EXPECT_STREQ(t, "a");
    CString u("-=a=-");
    u.TrimLeft("-=");
    u.TrimRight("=-");
    EXPECT_STREQ(u, "a");
    // MakeReverse reverses characters, not bytes, so the 3-byte sequence stays intact.
    CString r("a" ITA "b");
    r.MakeReverse();
    EXPECT_STREQ(r, "b" ITA "a");
}

TEST(AString, ReleasesABufferAtItsFirstNul) {
    CString s;
    // GetBuffer(10) leaves room for 10 bytes plus NUL, hence 11 for snprintf. ReleaseBuffer
    // without a length takes the length up to the first NUL.
    char* p = s.GetBuffer(10);
    std::snprintf(p, 11, "abc");
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 3);
    p = s.GetBuffer(0);
    // An explicit length cuts the string to its first 2 bytes.
    s.ReleaseBuffer(2);
    EXPECT_STREQ(s, "ab");
}

TEST(ACodePage, ConvertsJapaneseBothWaysExactly) {
    struct Case {
        const char* utf8;
        std::string cp932;
    } cases[] = {
        {KANA_A, "\xB1"}, {ITA, "\x94\xC2"}, {"\xEF\xBD\x9E", "\x81\x60"}, // U+FF5E
        {"\\~", "\\~"},   {"", ""},
    };
    // Each pair is checked in both directions, so these mappings must round-trip, and backslash
    // and tilde must come through unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string out;
        ASSERT_TRUE(codepage::Utf8ToCp932(c.utf8, out));
        EXPECT_EQ(out, c.cp932);
        ASSERT_TRUE(codepage::Cp932ToUtf8(c.cp932, out));
        EXPECT_EQ(out, c.utf8);
    }
}

TEST(ACodePage, RefusesTextWithoutAnExactForm) {
    std::string out;
    EXPECT_FALSE(codepage::Utf8ToCp932("\xE2\x88\x92", out)); // U+2212 returns as U+FF0D
    EXPECT_FALSE(codepage::Utf8ToCp932(SMILE, out));
    EXPECT_FALSE(codepage::Utf8ToCp932("\xC3\xA9", out));  // é
    EXPECT_FALSE(codepage::Utf8ToCp932("a\xE6\x9D", out)); // malformed UTF-8
    EXPECT_FALSE(codepage::Cp932ToUtf8("\x81\x20", out));
    EXPECT_FALSE(codepage::Cp932ToUtf8("\x93", out));
}

TEST(ACodePage, ConvertsUtf16WithSurrogates) {
    std::u16string u;
    ASSERT_TRUE(codepage::Utf8ToUtf16("a" ITA SMILE, u));
    EXPECT_EQ(u, (std::u16string{u'a', 0x677F, 0xD83D, 0xDE00}));
    std::string back;
    ASSERT_TRUE(codepage::Utf16ToUtf8(u, back));
    EXPECT_EQ(back, "a" ITA SMILE);
    // A lone low surrogate, or a high surrogate followed by a non-surrogate, is refused.
    EXPECT_FALSE(codepage::Utf16ToUtf8(std::u16string{0xDE00}, back));
    EXPECT_FALSE(codepage::Utf16ToUtf8(std::u16string{0xD83D, u'a'}, back));
    EXPECT_FALSE(codepage::Utf8ToUtf16("\xED\xA0\x80", u)); // an encoded surrogate
    // Instead of failing, the lenient form replaces the invalid byte with U+FFFD.
    codepage::Utf8ToUtf16Lenient("a\xFF"
                                 "b",
                                 u);
    EXPECT_EQ(u, (std::u16string{u'a', 0xFFFD, u'b'}));
}

namespace {

/// Whole-text conversion by a fresh iconv descriptor: the oracle.
bool IconvConvert(const char* to, const char* from, const std::string& in, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    // iconv_open reports failure as (iconv_t)-1.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // The buffer allows four output bytes per input byte plus slack; dstLeft then tells how much
    // of it was used.
    out.assign(in.size() * 4 + 8, '\0');
    char* src = const_cast<char*>(in.data());
    char* dst = out.data();
    std::size_t srcLeft = in.size(), dstLeft = out.size();
    // One call converts the whole text. (size_t)-1 means invalid or incomplete input, and any
    // partial output is still kept.
    bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    out.resize(out.size() - dstLeft);
    return ok;
}

} // namespace

TEST(ACodePage, DecodesEveryByteAndPairAsIconvDoes) {
    int checked = 0;
    for (int lead = 0x80; lead < 0x100; ++lead) {
        // A trail of -1 tests the lead byte alone, and 0 to 255 test every pair. Acceptance and
        // output must both match iconv.
        for (int trail = -1; trail < 0x100; ++trail) {
            std::string in(1, char(lead));
            if (trail >= 0)
                in += char(trail);
            std::string expected, got;
            bool expectOk = IconvConvert("UTF-8", "CP932", in, expected);
            bool ok = codepage::Cp932ToUtf8(in, got);
            ASSERT_EQ(ok, expectOk) << std::hex << lead << " " << trail;
            if (ok) {
                ASSERT_EQ(got, expected) << std::hex << lead << " " << trail;
            }
            checked += ok;
        }
    }
    // At least 7000 accepted inputs are required, so matching an iconv that rejects everything
    // cannot pass.
    EXPECT_GT(checked, 7000);
}

TEST(ACodePage, EncodesEveryCharacterAsIconvDoesWhenItReadsBackTheSame) {
    int exact = 0;
    // For each BMP code point above ASCII, surrogates skipped, encoding counts as exact only when
    // iconv's CP932 output decodes back to the same UTF-8. Utf8ToCp932 must accept exactly those
    // code points and produce the same bytes.
    for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        std::string utf8;
        // The UTF-8 input is built from the single UTF-16 code unit.
        ASSERT_TRUE(codepage::Utf16ToUtf8(std::u16string(1, char16_t(cp)), utf8));
        std::string expected, back, got;
        bool expectOk = IconvConvert("CP932", "UTF-8", utf8, expected) &&
                        IconvConvert("UTF-8", "CP932", expected, back) && back == utf8;
        bool ok = codepage::Utf8ToCp932(utf8, got);
        ASSERT_EQ(ok, expectOk) << std::hex << unsigned(cp);
        if (ok) {
            ASSERT_EQ(got, expected) << std::hex << unsigned(cp);
        }
        exact += ok;
    }
    EXPECT_GT(exact, 7000);
}
