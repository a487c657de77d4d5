// bench_quality SOURCE CANDIDATE
// PSNR of a reduced copy against the exact area average of its source, for luma and both colour
// differences. The source is decoded at full size and averaged, in double precision, to the
// candidate's own size: every reference pixel is the mean of the source area it covers, partly
// covered pixels weighted by the covered fraction. The planes are JPEG's own BT.601 full-range
// Y = 0.299 R + 0.587 G + 0.114 B, Cb = 128 + 0.5 (B - Y) / 0.886, Cr = 128 + 0.5 (R - Y) / 0.701
// (grey: the grey level and 128, 128), computed from the decoded RGB of both pictures.
// Prints "<Y dB> <Cb dB> <Cr dB> <width>x<height>" ("inf" for identical planes); exit 1 on any
// error.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "jpeg_rows.h"

namespace {

using zentavo::bench::DecodeJpegRows;

constexpr int kPlanes = 3;  // Y, Cb, Cr

void ToYCbCr(const unsigned char* pixel, int channels, double* out) {
    if (channels == 1) {
        out[0] = pixel[0];
        out[1] = out[2] = 128;
        return;
    }
    const double y = 0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2];
    out[0] = y;
    out[1] = 128 + 0.5 * (pixel[2] - y) / 0.886;
    out[2] = 128 + 0.5 * (pixel[0] - y) / 0.701;
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<double> planes;  // row-major, Y Cb Cr interleaved
};

// One source index's share of one target index along an axis of `from` -> `to` samples.
struct Share {
    int target;
    double weight;
};

// For every source index, the target indices it overlaps and the fraction of each target
// sample it makes up. Exact: in units of 1/(from*to), source i spans [i*to, (i+1)*to) and
// target t spans [t*from, (t+1)*from), so overlaps are integers.
std::vector<std::vector<Share>> AxisShares(int from, int to) {
    std::vector<std::vector<Share>> shares(from);
    for (int i = 0; i < from; ++i) {
        const std::int64_t lo = std::int64_t(i) * to, hi = lo + to;
        for (std::int64_t t = lo / from; t < to && t * from < hi; ++t) {
            const std::int64_t overlap =
                std::min(hi, (t + 1) * from) - std::max(lo, t * std::int64_t(from));
            if (overlap > 0) shares[i].push_back({int(t), double(overlap) / from});
        }
    }
    return shares;
}

bool DecodeCandidate(const std::string& path, Picture* picture, std::string* error) {
    return DecodeJpegRows(
        path,
        [picture](int y, const unsigned char* row, int width, int channels) {
            if (y == 0) picture->width = width;
            double value[kPlanes];
            for (int x = 0; x < width; ++x) {
                ToYCbCr(row + x * channels, channels, value);
                picture->planes.insert(picture->planes.end(), value, value + kPlanes);
            }
            picture->height = y + 1;
        },
        error);
}

// Streams the source row by row: each row is first averaged across to the target width, then
// added with its vertical shares into the target rows it covers.
bool AreaAverage(const std::string& path, int width, int height, Picture* reference,
                 std::string* error) {
    reference->width = width;
    reference->height = height;
    const std::size_t stride = std::size_t(width) * kPlanes;
    reference->planes.assign(stride * height, 0.0);
    std::vector<std::vector<Share>> across, down;
    std::vector<double> reduced(stride);
    const auto sink = [&](int y, const unsigned char* row, int sourceWidth, int channels) {
        if (y == 0) across = AxisShares(sourceWidth, width);
        std::fill(reduced.begin(), reduced.end(), 0.0);
        double value[kPlanes];
        for (int x = 0; x < sourceWidth; ++x) {
            ToYCbCr(row + x * channels, channels, value);
            for (const Share& s : across[x])
                for (int p = 0; p < kPlanes; ++p) reduced[s.target * kPlanes + p] += s.weight * value[p];
        }
        for (const Share& s : down[y])
            for (std::size_t i = 0; i < stride; ++i)
                reference->planes[std::size_t(s.target) * stride + i] += s.weight * reduced[i];
    };
    zentavo::bench::JpegHeader header;
    if (!zentavo::bench::ReadJpegHeader(path, &header, error)) return false;
    down = AxisShares(header.height, height);
    return DecodeJpegRows(path, sink, error);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_quality SOURCE.jpg CANDIDATE.jpg\n");
        return 2;
    }
    std::string error;
    Picture candidate, reference;
    if (!DecodeCandidate(argv[2], &candidate, &error) ||
        !AreaAverage(argv[1], candidate.width, candidate.height, &reference, &error)) {
        std::fprintf(stderr, "bench_quality: %s\n", error.c_str());
        return 1;
    }
    double sum[kPlanes] = {};
    for (std::size_t i = 0; i < candidate.planes.size(); ++i) {
        const double d = candidate.planes[i] - reference.planes[i];
        sum[i % kPlanes] += d * d;
    }
    for (int p = 0; p < kPlanes; ++p) {
        const double mse = sum[p] / double(candidate.planes.size() / kPlanes);
        if (mse == 0) {
            std::printf("inf ");
        } else {
            std::printf("%.3f ", 10 * std::log10(255.0 * 255.0 / mse));
        }
    }
    std::printf("%dx%d\n", candidate.width, candidate.height);
    return 0;
}
