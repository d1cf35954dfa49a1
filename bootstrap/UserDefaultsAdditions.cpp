/*
 * Reads and writes a few settings through the UserDefaults object the caller passes, keeping no
 * state here. Log settings are filtered to text on reading, the window preference goes through the
 * boolean accessors, and colours are converted to data on the way in and back on the way out.
 */
#include "bootstrap/UserDefaultsAdditions.h"

#include "bootstrap/ColorAdditions.h"
#include "bootstrap/QOLog.h"
#include "platform/core/Number.h"

using namespace platform;

namespace QuoinObj {

namespace {

// Only text counts as a setting of the log; a number stored there is not.
Ref<String> textForKey(UserDefaults& self, std::string_view key)
{
    return cast<String>(self.objectForKey(key));
}

} // namespace

Ref<String> logfilePath(UserDefaults& self)
{
    return textForKey(self, QOLogFilePathKey);
}

void setLogfilePath(UserDefaults& self, const Ref<String>& path)
{
    self.setObject_forKey(path, QOLogFilePathKey);
}

Ref<String> logThreshold(UserDefaults& self)
{
    return textForKey(self, QOLogThresholdKey);
}

void setLogThreshold(UserDefaults& self, const Ref<String>& threshold)
{
    self.setObject_forKey(threshold, QOLogThresholdKey);
}

bool prefersTexturedWindows(UserDefaults& self)
{
    return self.boolForKey(QOPrefersTexturedWindowsKey);
}

void setPrefersTexturedWindows(UserDefaults& self, bool prefers)
{
    self.setBool_forKey(prefers, QOPrefersTexturedWindowsKey);
}

Ref<Color> colorForKey(UserDefaults& self, std::string_view key)
{
    auto data = self.dataForKey(key);
    // Only an absent entry gives none at this point; data that exists is handed to colorFromData,
    // and an exception raised there reaches the caller.
    return data ? colorFromData(data) : Ref<Color>();
}

void setColor_forKey(UserDefaults& self, const Color& color, std::string_view key)
{
    self.setObject_forKey(dataFromColor(color), key);
}

} // namespace QuoinObj
