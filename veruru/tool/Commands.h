#pragma once
// The veruru tool's commands. Each answers the process exit status:
// 0 done, 1 a failure (reported on standard error), 2 a usage error.

#include <string>

namespace VeruruTool {

inline constexpr int ExitOK = 0;
inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;

// "-" stands for standard input or standard output.
int encode(const std::string& in, const std::string& out);
int decode(const std::string& in, const std::string& out);
int fingerprint(const std::string& in);
int encrypt(const std::string& keyHex, const std::string& in, const std::string& out);
int decrypt(const std::string& keyHex, const std::string& in, const std::string& out);

// 32 hexadecimal digits, either case.
bool isKeyText(const std::string& text);

} // namespace VeruruTool
