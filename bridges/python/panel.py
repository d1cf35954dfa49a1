"""Modal panels shown by the host. show_info and show_alert answer the
button pressed (frglobals.NSAlertDefaultReturn and its siblings, or
NSAlertErrorReturn when no host answers); the others answer the host's
result, or None when cancelled or when no host answers."""

from _ferrule import (
    panel_show_info as show_info,
    panel_show_alert as show_alert,
    panel_show_prompt as show_prompt,
    panel_show_select as show_select,
    panel_show_select_indices as show_select_indices,
    panel_show_file_open as show_file_open,
    panel_show_file_save as show_file_save,
    panel_show_dir_open as show_dir_open,
)

# The Ruby bridge's names, for scripts written after its examples.
showInfo = show_info
showAlert = show_alert
showPrompt = show_prompt
showSelect = show_select
showSelectIndices = show_select_indices
showFileOpen = show_file_open
showFileSave = show_file_save
showDirOpen = show_dir_open
