#include "veruru/MagicReason.h"

#include "platform/core/Class.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace Veruru {

namespace {

// FIXME: look the sentence up in the main bundle's "Localizable" table once
// the platform's bundles and string tables land; until then every lookup
// falls back to its key, the English sentence.
std::string localizedCorruptionSentence()
{
    return std::string(MagicCorruptionSentence);
}

} // namespace

std::string receiverClassName(const platform::Object& receiver)
{
    const platform::Class& cls = receiver.objectClass();
    if (&cls != &platform::Class::root())
        return cls.name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(typeid(receiver).name(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : typeid(receiver).name();
    if (size_t colon = name.rfind("::"); colon != std::string::npos)
        name.erase(0, colon + 2);
    return name;
}

std::string magicDecodingReason(const platform::Object& receiver, std::string_view operation)
{
    const std::string sentence = localizedCorruptionSentence();
    std::string reason = "[" + receiverClassName(receiver) + " " + std::string(operation) + "]";
    if (!sentence.empty())
        reason += ": " + sentence;
    return reason;
}

} // namespace Veruru
