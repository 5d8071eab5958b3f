/*
 * Checks GUID text conversion and creation: GuidLiteral builds a GUID at compile time from the
 * braced registry form, AfxStringFromGUID and StringFromGUID2 write it back in uppercase, and
 * AfxGUIDFromString and CLSIDFromString parse it. Malformed text is rejected and leaves GUID_NULL
 * in the output. CoCreateGuid is checked over 64 draws for the version and variant bits, each draw
 * round-tripped through text.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/automation/Guid.h"

TEST(AGuid, WritesAndReadsTheRegistryForm) {
    constexpr GUID known = GuidLiteral("{75706A41-45B9-4517-9F4E-05F8722787E4}");
    // The static_assert proves the literal is parsed at compile time, with the first three groups
    // landing in Data1, Data2 and Data3.
    static_assert(known.Data1 == 0x75706A41 && known.Data2 == 0x45B9 && known.Data3 == 0x4517);
    // The last two groups fill Data4 byte by byte: 9F and 4E become bytes 0 and 1, and E4 becomes
    // byte 7.
    static_assert(known.Data4[0] == 0x9F && known.Data4[1] == 0x4E && known.Data4[7] == 0xE4);
    EXPECT_EQ(AfxStringFromGUID(known), "{75706A41-45B9-4517-9F4E-05F8722787E4}");
    EXPECT_EQ(AfxStringFromGUID(IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");

    GUID read{};
    EXPECT_TRUE(AfxGUIDFromString("{75706a41-45b9-4517-9f4e-05f8722787e4}", &read));
    EXPECT_EQ(read, known) << "hex digits of either case";

    OLECHAR wide[39];
    // The text is 38 characters, so it needs 39 units with the terminator; a 38-unit buffer makes
    // the call return 0.
    EXPECT_EQ(StringFromGUID2(known, wide, 39), 39);
    EXPECT_EQ(StringFromGUID2(known, wide, 38), 0);
    CLSID back{};
    EXPECT_EQ(CLSIDFromString(wide, &back), S_OK);
    EXPECT_EQ(back, known);
}

TEST(AGuid, RefusesTextThatIsNotTheRegistryForm) {
    for (const char* bad :
         {"", "75706A41-45B9-4517-9F4E-05F8722787E4", "{75706A41-45B9-4517-9F4E-05F8722787E}",
          "{75706A41-45B9-4517-9F4E-05F8722787E4} ", "{75706A41_45B9-4517-9F4E-05F8722787E4}",
          "{75706A4G-45B9-4517-9F4E-05F8722787E4}", "{75706A41-45B9-4517-9F4E05-F8722787E4}"}) {
        SCOPED_TRACE(bad);
        // The output starts non-null so that the check below shows a failed parse overwrites it
        // with GUID_NULL.
        GUID g = IID_IDispatch;
        EXPECT_FALSE(AfxGUIDFromString(bad, &g));
        EXPECT_EQ(g, GUID_NULL);
    }
    CLSID c{};
    EXPECT_EQ(CLSIDFromString(u"{not a guid}", &c), CO_E_CLASSSTRING);
}

TEST(AGuid, IsCreatedRandomAsVersionFour) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        GUID g{};
        ASSERT_EQ(CoCreateGuid(&g), S_OK);
        // The top four bits of Data3 hold the version (0x4xxx >> 12 = 4), and the top two bits of
        // Data4[0] must be binary 10.
        EXPECT_EQ(g.Data3 >> 12, 4);
        EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
        CString text = AfxStringFromGUID(g);
        GUID back{};
        EXPECT_TRUE(AfxGUIDFromString(text.view(), &back));
        EXPECT_EQ(back, g);
        seen.insert(text.str());
    }
    // All 64 generated strings must be distinct.
    EXPECT_EQ(seen.size(), 64u);
}
