// Placeholder until the batch run lands.
#include "batch_run.h"

namespace zentavo {

BatchResult RunBatch(const std::vector<std::string>&, const std::string&, BatchProgress&,
                     const BatchOptions&, FileSystem&) {
    return {};
}

BatchResult RunBatch(const std::vector<std::string>&, const std::string&, BatchProgress&,
                     const BatchOptions&) {
    return {};
}

}  // namespace zentavo
