#pragma once
// QOCache: named blobs of data kept as files in one folder, read and
// written whole, read as property lists, and forgotten one by one or all
// at once. A name with "/" addresses a sub-folder; an entry whose
// standardised path would leave the folder ("../x") is treated as missing.

#include "platform/core/Data.h"
#include "platform/core/String.h"

namespace QuoinObj {

class QOCache : public platform::Object {
public:
    /// "~/Library/Caches/<main bundle identifier>", made on the first call.
    static platform::Ref<QOCache> defaultCache();
    /// The default folder.
    QOCache();
    /// The standardised path; the folder is made by the first write.
    explicit QOCache(const platform::String& path);

    platform::Ref<platform::String> cacheFolder() const { return cacheFolder_; }

    /// The entry's bytes, or none.
    platform::Ref<platform::Data> cacheDataNamed(const platform::String& name) const;
    /// Atomic: a reader sees the old entry or the new one whole. Raises
    /// NSInvalidArgumentException when the folder's path collides with a
    /// file; a failed write is not reported.
    void setCacheData_withName(const platform::Data& data, const platform::String& name);
    /// The property list (XML, binary or text) in the entry, or none;
    /// QOBadPropertyListFormatException when the entry is not one.
    platform::Ref<platform::Object> cachedPlistObjectNamed(const platform::String& name) const;
    /// Empties the folder, which stays.
    void invalidate();
    void invalidate(const platform::String& name);

    /// The entry's standardised path, or "" when it lies outside the folder.
    std::string entryPath(const platform::String& name) const;

private:
    platform::Ref<platform::String> cacheFolder_;
};

} // namespace QuoinObj
