#pragma once
// Modal panels. The host shows every panel through one provider, chosen once
// per process:
//   FERRULE_PANELS=scripted|terminal|zenity|none, else the defaults setting
//   "Ferrule:Panels", else zenity on a desktop, terminal on a tty, none.
//
// Alerts answer 1 (default button), 0 (alternate), -1 (other) or -2 (error or
// cancelled). The other panels answer none when cancelled.

#include "platform/core/Array.h"
#include "platform/core/String.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform {

inline constexpr int AlertDefaultReturn = 1;
inline constexpr int AlertAlternateReturn = 0;
inline constexpr int AlertOtherReturn = -1;
inline constexpr int AlertErrorReturn = -2;

// What a panel asks; `kind` is "alert", "info", "prompt", "select", "open" or "save".
struct PanelRequest {
    std::string kind;
    Ref<String> title;
    Ref<String> message;
    Ref<String> buttons[3]; // default, alternate, other; none for absent
    Ref<Array> items;       // select
    bool indicesOnly = false;
    Ref<String> directory; // open, save
    Ref<Array> fileTypes;  // open
    bool allowDirectories = false;
    bool allowFiles = true;
    bool allowMultiple = false;
    Ref<String> fileName; // save
};

class PanelProvider {
public:
    virtual ~PanelProvider() = default;

    // The provider of this process. `defaultsSetting` is the value of
    // "Ferrule:Panels" (empty when unset); only the first call decides.
    static PanelProvider& shared(std::string_view defaultsSetting = {});
    // A provider by backend name, or none for an unknown name.
    static std::unique_ptr<PanelProvider> named(std::string_view backend);
    // Replaces the shared provider (the host's settings, tests).
    static void setShared(std::unique_ptr<PanelProvider> provider);

    virtual std::string_view backendName() const = 0;

    // title and message are shown as literal text, never as a format.
    int runAlert(const Ref<String>& title, const Ref<String>& message, const Ref<String>& defaultButton = {},
        const Ref<String>& alternateButton = {}, const Ref<String>& otherButton = {});
    int runInfo(const Ref<String>& title, const Ref<String>& message, const Ref<String>& defaultButton = {},
        const Ref<String>& alternateButton = {}, const Ref<String>& otherButton = {});
    Ref<String> runPrompt(const Ref<String>& title);
    // The chosen items, or with indicesOnly their indices as numbers.
    Ref<Array> runSelect(const Ref<String>& title, const Ref<Array>& items, bool indicesOnly);
    Ref<Array> runOpen(const Ref<String>& directory, const Ref<Array>& fileTypes, bool allowDirectories, bool allowFiles, bool allowMultiple);
    Ref<String> runSave(const Ref<String>& directory, const Ref<String>& fileName);

    // Ends the panel being shown, if any, as cancelled, and answers every
    // later one cancelled at once: for a program asked to stop. Safe in a
    // signal handler; a panel waiting for a person ends when the signal
    // interrupts its wait (a handler installed without SA_RESTART).
    static void cancelAll() noexcept;
    static bool isCancelled() noexcept;

    // Each backend answers one request. Button panels: a Number; prompt and
    // save: a String; select and open: an Array; none when cancelled.
    virtual Ref<Object> run(const PanelRequest& request) = 0;

private:
    Ref<Object> answer(const PanelRequest& request);
};

} // namespace platform
