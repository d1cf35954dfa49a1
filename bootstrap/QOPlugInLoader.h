#pragma once
// QOPlugInLoader: finds plug-in bundles of one kind (a file-name extension,
// "plugin" unless another is set) in the directories a caller names, and
// loads each one its delegate accepts. The delegate is any object; its
// optional operations "shouldLoadPlugIn:" and "didLoadPlugIn:" are found
// through the runtime (respondsToSelector / perform). Progress goes to the
// default log at the debug severity.

#include "platform/core/Array.h"
#include "platform/core/String.h"
#include "platform/io/Bundle.h"

namespace QuoinObj {

class QOPlugInLoader : public platform::Object {
public:
    static platform::Ref<QOPlugInLoader> loaderForPlugInType_delegate(const platform::Ref<platform::String>& type, const platform::Ref<platform::Object>& delegate);
    QOPlugInLoader(const platform::Ref<platform::String>& type, const platform::Ref<platform::Object>& delegate);

    void setType(const platform::Ref<platform::String>& type) { _type = type; }
    /// The extension without its dot; "plugin" while none is set.
    virtual platform::Ref<platform::String> type() const;
    /// The loader owns its delegate: one that owns the loader too must
    /// break the cycle by setting the delegate to none.
    void setDelegate(const platform::Ref<platform::Object>& delegate) { _delegate = delegate; }
    platform::Ref<platform::Object> delegate() const { return _delegate; }

    /// Each directory in the list's order, with a "Scanning directory" line.
    void loadPlugInsFromSearchPath(const platform::Array& paths);
    void loadPlugInsFromDirectory(const platform::String& directory);
    void loadPlugInsFromBundle(const platform::Bundle& bundle);
    void loadPlugIns_fromBundle(const platform::Array& names, const platform::Bundle& bundle);
    void loadPlugIn_fromDirectory(const platform::String& name, const platform::String& directory);

    /// True without a delegate or when it does not answer; else its answer.
    virtual bool shouldLoadPlugIn(const platform::Ref<platform::Bundle>& bundle);
    virtual void didLoadPlugIn(const platform::Ref<platform::Bundle>& bundle);

private:
    platform::Ref<platform::String> _type;
    platform::Ref<platform::Object> _delegate;
};

} // namespace QuoinObj
