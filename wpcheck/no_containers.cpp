// A build without libarchive and The Sleuth Kit (Windows): no container is
// opened, and -z is refused.
#include "wpcheck/containers.h"

namespace wpcheck {

bool OpensContainers() { return false; }

bool LoadContainerLibraries(std::string& error) {
    error = "this build opens no containers";
    return false;
}

void OpenContainer(ContainerKind, std::uint64_t, const ByteSource&, const MemberReading&, ContainerFacts&, const TakeMember&) {}

}  // namespace wpcheck
