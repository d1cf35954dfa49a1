/*
 * Carries out the tool's commands on files or standard streams and turns the outcome into an exit
 * status. Four of them share one path: the input is read whole, transformed in memory and written
 * only when that succeeded, with platform exceptions reported as failures. The fingerprint command
 * goes its own way, since it works from an open file handle and prints one line. Key text has to
 * pass isKeyText before it is given to encrypt or decrypt.
 */
#include "veruru/tool/Commands.h"

#include "veruru/FileContents.h"
#include "veruru/Hex.h"
#include "veruru/MagicData.h"
#include "veruru/Security.h"

#include "platform/core/Exception.h"
#include "platform/io/FileHandle.h"
#include "platform/io/FileManager.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace VeruruTool {

using platform::Data;
using platform::Ref;

namespace {

// Room for the longest magic form: a 32-bit plaintext length, its frame
// and the key.
constexpr size_t LongestInput = (size_t(0xFFFFFFFFu) + 4 + 7) / 8 * 8 + 16;

void fail(const std::string& message)
{
    std::fprintf(stderr, "veruru: %s\n", message.c_str());
}

// The whole input; none after a message when it cannot be read.
Ref<Data> readInput(const std::string& in)
{
    if (in == "-")
        return platform::FileHandle::fileHandleWithStandardInput()->readDataToEndOfFile();
    std::string error;
    Ref<Data> data = Veruru::contentsOfFile(in, LongestInput, &error);
    if (!data)
        fail("cannot read " + in + ": " + error);
    return data;
}

// A file is replaced atomically: a reader, and a failure, see the old one
// or the new one whole.
bool writeOutput(const Data& data, const std::string& out)
{
    if (out == "-") {
        const uint8_t* p = data.bytes();
        size_t left = data.length();
        // write may take only part of the data, so the loop goes on from where it stopped. An
        // interrupted call is repeated, and a result of 0 counts as failure, as the loop might
        // otherwise never end. Empty data succeeds without a call.
        while (left) {
            ssize_t n = ::write(STDOUT_FILENO, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                fail(std::string("cannot write to standard output: ") + std::strerror(errno));
                return false;
            }
            p += n;
            left -= size_t(n);
        }
        return true;
    }
    auto& files = platform::FileManager::defaultManager();
    if (!files->writeToFile_atomically(data, out, true)) {
        fail("cannot write " + out + ": " + files->lastError());
        return false;
    }
    return true;
}

// Reads IN, transforms it, writes OUT; OUT is untouched unless it all worked.
template<typename Transform>
int transformFile(const std::string& in, const std::string& out, Transform transform)
{
    try {
        Ref<Data> input = readInput(in);
        if (!input)
            return ExitFailure;
        Ref<Data> output = transform(*input);
        // The result must not depend on the input's bytes from here on. As IN has been read whole
        // by now, OUT may name the same file.
        input = nullptr; // give its memory back before the write
        return writeOutput(*output, out) ? ExitOK : ExitFailure;
    } catch (const platform::Exception& e) {
        fail(e.name() + ": " + e.reason());
        return ExitFailure;
    }
}

Ref<Data> keyFrom(const std::string& keyHex)
{
    // This conversion does not fail: a bad digit becomes 0 and an odd one is dropped. That is why
    // the text has to be checked beforehand.
    const std::vector<uint8_t> key = Veruru::bytesFromHex(std::string_view(keyHex));
    return Data::withBytes(key.data(), key.size());
}

} // namespace

bool isKeyText(const std::string& text)
{
    // 32 digits are the 16 bytes of an XTEA key.
    if (text.size() != 32)
        return false;
    for (char c : text) {
        // isxdigit is undefined for negative values, which a plain char can hold.
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

int encode(const std::string& in, const std::string& out)
{
    // Empty input gives empty output, which decode then refuses.
    return transformFile(in, out, [](const Data& d) { return QOSecurity::encodedMagicData(d); });
}

int decode(const std::string& in, const std::string& out)
{
    return transformFile(in, out, [](const Data& d) { return QOSecurity::decodedMagicData(d); });
}

int encrypt(const std::string& keyHex, const std::string& in, const std::string& out)
{
    Ref<Data> key = keyFrom(keyHex);
    return transformFile(in, out, [&](const Data& d) { return Veruru::QOEncryptData(d, *key); });
}

int decrypt(const std::string& keyHex, const std::string& in, const std::string& out)
{
    Ref<Data> key = keyFrom(keyHex);
    // The lambda borrows key by reference, which holds because transformFile runs it before
    // returning.
    return transformFile(in, out, [&](const Data& d) { return Veruru::QODecryptData(d, *key); });
}

int fingerprint(const std::string& in)
{
    try {
        Ref<platform::FileHandle> handle
            = in == "-" ? platform::FileHandle::fileHandleWithStandardInput() : platform::FileHandle::fileHandleForReadingAtPath(in);
        if (!handle) {
            fail("cannot open " + in + ": " + std::strerror(errno));
            return ExitFailure;
        }
        Ref<Data> digest = Veruru::QOCreateFingerprintForFile(*handle);
        std::printf("%s\n", Veruru::hexString(digest->span()).c_str());
        // printf may only have filled a buffer, so a full disk or closed pipe can first show at
        // the flush.
        return std::fflush(stdout) == 0 ? ExitOK : ExitFailure;
    } catch (const platform::Exception& e) {
        fail(e.name() + ": " + e.reason());
        return ExitFailure;
    }
}

} // namespace VeruruTool
