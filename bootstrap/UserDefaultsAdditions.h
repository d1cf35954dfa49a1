#pragma once
// QuoinObj user-defaults operations: the two log settings, the
// textured-window preference and colours stored as colour data.

#include "bootstrap/Color.h"
#include "platform/core/String.h"
#include "platform/io/UserDefaults.h"

namespace QuoinObj {

/// The text under "QOLog:File", or none.
platform::Ref<platform::String> logfilePath(platform::UserDefaults& self);
void setLogfilePath(platform::UserDefaults& self, const platform::Ref<platform::String>& path);
/// The text under "QOLog:Threshold", or none.
platform::Ref<platform::String> logThreshold(platform::UserDefaults& self);
void setLogThreshold(platform::UserDefaults& self, const platform::Ref<platform::String>& threshold);
/// "QOWindow:PrefersTexture"; false when absent.
bool prefersTexturedWindows(platform::UserDefaults& self);
void setPrefersTexturedWindows(platform::UserDefaults& self, bool prefers);
/// The colour archived under key, or none when the key holds no data.
platform::Ref<Color> colorForKey(platform::UserDefaults& self, std::string_view key);
void setColor_forKey(platform::UserDefaults& self, const Color& color, std::string_view key);

} // namespace QuoinObj
