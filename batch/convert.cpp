// Placeholder until the conversion lands.
#include "convert.h"

namespace zentavo {

Status ConvertOneImage(const std::string&, const std::string&, int, const ConvertOptions&) {
    return Status::Fail(Failure::CannotOpen, "not implemented");
}

Status ConvertJpegBytes(const unsigned char*, std::size_t, int, const ConvertOptions&,
                        std::vector<unsigned char>* out) {
    out->clear();
    return Status::Fail(Failure::NotJpeg, "not implemented");
}

}  // namespace zentavo
