// Any bytes as a registry file: parsing never crashes, and what parses
// writes back to a text that parses to the same hive.
#include "registry/RegistryStore.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qvlt::registry;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Hive hive;
    std::string why;
    if (!Parse(text, &hive, &why)) return 0;
    const std::string again = Serialize(hive);
    Hive reparsed;
    if (!Parse(again, &reparsed, &why) || Serialize(reparsed) != again) abort();
    return 0;
}
