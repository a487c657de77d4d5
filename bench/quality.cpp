// bench_quality SOURCE CANDIDATE
// Luma PSNR of a reduced copy against the exact area average of its source. The source is
// decoded at full size and averaged, in double precision, to the candidate's own size: every
// reference pixel is the mean of the source area it covers, partly covered pixels weighted by
// the covered fraction. Luma is BT.601 Y = 0.299 R + 0.587 G + 0.114 B (grey: the grey level).
// Prints "<psnr dB> <width>x<height>" ("inf" for identical pixels); exit 1 on any error.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "jpeg_rows.h"

namespace {

using zentavo::bench::DecodeJpegRows;

double Luma(const unsigned char* pixel, int channels) {
    if (channels == 1) return pixel[0];
    return 0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2];
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<double> luma;  // row-major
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
            for (int x = 0; x < width; ++x) picture->luma.push_back(Luma(row + x * channels, channels));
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
    reference->luma.assign(std::size_t(width) * height, 0.0);
    std::vector<std::vector<Share>> across, down;
    std::vector<double> reduced(width);
    const auto sink = [&](int y, const unsigned char* row, int sourceWidth, int channels) {
        if (y == 0) across = AxisShares(sourceWidth, width);
        std::fill(reduced.begin(), reduced.end(), 0.0);
        for (int x = 0; x < sourceWidth; ++x) {
            const double value = Luma(row + x * channels, channels);
            for (const Share& s : across[x]) reduced[s.target] += s.weight * value;
        }
        for (const Share& s : down[y])
            for (int x = 0; x < width; ++x)
                reference->luma[std::size_t(s.target) * width + x] += s.weight * reduced[x];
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
    double sum = 0;
    for (std::size_t i = 0; i < candidate.luma.size(); ++i) {
        const double d = candidate.luma[i] - reference.luma[i];
        sum += d * d;
    }
    const double mse = sum / double(candidate.luma.size());
    if (mse == 0) {
        std::printf("inf %dx%d\n", candidate.width, candidate.height);
    } else {
        std::printf("%.3f %dx%d\n", 10 * std::log10(255.0 * 255.0 / mse), candidate.width,
                    candidate.height);
    }
    return 0;
}
