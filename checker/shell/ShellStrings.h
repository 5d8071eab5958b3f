#pragma once
// Texts of the application window that are no string resources: the host
// version the window checks for, and the title of its template. The string
// table and the command numbers live in checker/resources.

/// The host version the checks need, and the host's name in messages.
inline constexpr const char* kRequiredHostVersion = "2.20.2 build(15440)";
inline constexpr const char* kHostName = "Vibrix";
/// Window title of the template: "<document> - 構造入力準備チェッカー".
inline constexpr const char* kWindowTitle = "構造入力準備チェッカー";
