// While the library is loaded, every data object describes itself with the
// QuoinObj dump. The hook goes in when the library's static objects are
// made and comes out again when the library is unloaded, so a data object
// described after a dlclose never calls into unmapped code.

#include "bootstrap/DataAdditions.h"

namespace {

platform::Ref<platform::String> dumpDescription(const platform::Data& data)
{
    return QuoinObj::description(data);
}

struct DataDescriptionHook {
    platform::Data::DescriptionHook previous;
    DataDescriptionHook()
        : previous(platform::Data::descriptionHook())
    {
        platform::Data::setDescriptionHook(&dumpDescription);
    }
    ~DataDescriptionHook()
    {
        if (platform::Data::descriptionHook() == &dumpDescription)
            platform::Data::setDescriptionHook(previous);
    }
};

const DataDescriptionHook installed;

} // namespace
