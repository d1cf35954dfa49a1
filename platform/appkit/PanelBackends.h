#pragma once
// The panel backends, each in its own file.

#include "platform/appkit/PanelProvider.h"

namespace platform {

// Answers from $FERRULE_PANEL_ANSWERS, records to $FERRULE_PANEL_RECORD.
std::unique_ptr<PanelProvider> makeScriptedPanels();
// Asks on the controlling terminal.
std::unique_ptr<PanelProvider> makeTerminalPanels();
// Desktop dialogs through the zenity program ($FERRULE_ZENITY, else zenity).
std::unique_ptr<PanelProvider> makeZenityPanels();
// Non-interactive: every panel is cancelled, with one log line.
std::unique_ptr<PanelProvider> makeNoPanels();

bool zenityIsInstalled();
bool terminalIsAvailable();

// Converts an answer in the scripted/terminal vocabulary to the result a
// request expects: items from indices and back, a single path to a list.
Ref<Object> normalizedSelection(const PanelRequest& request, const Ref<Array>& selection);

} // namespace platform
