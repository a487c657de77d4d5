// Reading JPEG files row by row for the benchmark tools (full size, RGB or grey): what
// bench_quality compares and bench_jpeg_info inspects; it measures nothing itself.
#include "jpeg_rows.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace zentavo::bench {
namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Warnings (corrupt or missing data) count as errors: a measurement on damaged data is useless.
void OnWarning(j_common_ptr info, int level) {
    if (level < 0) OnError(info);
}

// The libjpeg part. Why its own function: the longjmp target must hold no object with a
// destructor, so the only locals here are C structs; the caller owns the strings.
bool Decode(std::FILE* file, bool headerOnly, JpegHeader* header, const RowSink* sink,
            char* message) {
    jpeg_decompress_struct info;
    ErrorManager manager;
    info.err = jpeg_std_error(&manager.pub);
    manager.pub.error_exit = OnError;
    manager.pub.emit_message = OnWarning;
    manager.message[0] = '\0';
    if (setjmp(manager.jump)) {
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", manager.message);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    header->width = static_cast<int>(info.image_width);
    header->height = static_cast<int>(info.image_height);
    header->components = info.num_components;
    if (headerOnly) {
        jpeg_destroy_decompress(&info);
        return true;
    }
    if (info.num_components != 1 && info.num_components != 3) {
        std::snprintf(message, JMSG_LENGTH_MAX, "only grey and colour JPEGs are measured");
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    const int channels = info.output_components;
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * channels, 1);
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        jpeg_read_scanlines(&info, row, 1);
        (*sink)(y, row[0], static_cast<int>(info.output_width), channels);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool Run(const std::string& path, bool headerOnly, JpegHeader* header, const RowSink* sink,
         std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = path + ": cannot open";
        return false;
    }
    char message[JMSG_LENGTH_MAX] = {};
    const bool ok = Decode(file, headerOnly, header, sink, message);
    std::fclose(file);
    if (!ok) *error = path + ": " + message;
    return ok;
}

}  // namespace

bool ReadJpegHeader(const std::string& path, JpegHeader* header, std::string* error) {
    return Run(path, true, header, nullptr, error);
}

bool DecodeJpegRows(const std::string& path, const RowSink& sink, std::string* error) {
    JpegHeader header;
    return Run(path, false, &header, &sink, error);
}

}  // namespace zentavo::bench
