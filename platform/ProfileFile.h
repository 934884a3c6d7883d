#pragma once
// Windows profile files ("ini"): sections in square brackets, key=value
// lines. Windows: the kernel's private profile calls (GetPrivateProfile*A,
// WritePrivateProfileStringA). Linux: our own reader and writer that keeps
// the same rules for what the programs use:
//   - section and key names compare case-insensitively, first match wins;
//   - names and values are trimmed of blanks; a value in matching quotes
//     loses them;
//   - writing a key replaces its value in place, or appends the key at the
//     end of its section, or appends a new section at the end of the file;
//     the file is created when missing; lines are written with CR LF.
// Paths are full paths (the Windows calls would look in the Windows
// directory for a bare file name). Strings are narrow ANSI text.
// Not thread-safe against other writers of the same file.

#include <string>
#include <vector>

namespace platform {

// Every section name of the file, in file order, as the section-names call
// lists them (the whole list, however long). Empty when the file is missing.
std::vector<std::string> profileSectionNames(const std::string& path);

// The key's value; defaultValue when the file, section or key is missing.
std::string profileString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& defaultValue);

// The key's value as an integer (optional sign, decimal digits, or 0x
// hexadecimal; reading stops at the first other character); defaultValue
// when the key is missing or its value is empty.
int profileInt(const std::string& path, const std::string& section, const std::string& key,
               int defaultValue);

// Writes key=value into the section, creating file and section as needed.
// The section name must not contain ']' or line breaks and the key not '='
// or line breaks (callers make their names safe). False when the file could
// not be written.
bool writeProfileString(const std::string& path, const std::string& section,
                        const std::string& key, const std::string& value);

}  // namespace platform
