#include "metadata/colour_profile.h"

#include <cmath>
#include <cstring>
#include <string>

namespace zentavo {

namespace {

using Matrix = double[3][3];
using Vector = double[3];

void Multiply(const Matrix a, const Matrix b, Matrix out) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}

void Apply(const Matrix m, const Vector v, Vector out) {
    for (int i = 0; i < 3; ++i) out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
}

void Invert(const Matrix m, Matrix out) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The cofactor of m[j][i], from the rows and columns other than j and i.
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            out[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
        }
}

// XYZ with Y = 1 of chromaticity (x, y).
void FromChromaticity(double x, double y, Vector out) {
    out[0] = x / y;
    out[1] = 1.0;
    out[2] = (1.0 - x - y) / y;
}

// The profile connection space's white, as ICC fixes it (D50 in s15Fixed16 steps).
constexpr double kPcsWhite[3] = {0.9642, 1.0, 0.8249};

struct Writer {
    std::vector<std::uint8_t>& b;
    void U8(unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
    void U16(unsigned v) {
        U8(v >> 8);
        U8(v & 0xFF);
    }
    void U32(std::uint32_t v) {
        U16(v >> 16);
        U16(v & 0xFFFF);
    }
    // Byte by byte: GCC 12 takes a vector insert here for an overflow (a false warning).
    void Signature(const char* s) {
        for (int i = 0; i < 4; ++i) U8(static_cast<unsigned char>(s[i]));
    }
    void Text(const std::string& text) {
        for (const char c : text) U8(static_cast<unsigned char>(c));
        U8(0);
    }
    void S15Fixed16(double v) { U32(static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 65536.0)))); }
    void Pad() {
        while (b.size() % 4 != 0) U8(0);
    }
};

std::vector<std::uint8_t> XyzTag(const Vector xyz) {
    std::vector<std::uint8_t> b;
    Writer w{b};
    w.Signature("XYZ ");
    w.U32(0);
    for (int i = 0; i < 3; ++i) w.S15Fixed16(xyz[i]);
    return b;
}

std::vector<std::uint8_t> TextTag(const std::string& text) {
    std::vector<std::uint8_t> b;
    Writer w{b};
    w.Signature("text");
    w.U32(0);
    w.Text(text);
    return b;
}

// textDescriptionType of version 2: the ASCII text, then empty Unicode and ScriptCode parts.
std::vector<std::uint8_t> DescriptionTag(const std::string& text) {
    std::vector<std::uint8_t> b;
    Writer w{b};
    w.Signature("desc");
    w.U32(0);
    w.U32(static_cast<std::uint32_t>(text.size() + 1));
    w.Text(text);
    w.U32(0);  // Unicode language
    w.U32(0);  // Unicode count
    w.U16(0);  // ScriptCode code
    w.U8(0);   // ScriptCode count
    b.insert(b.end(), 67, 0);
    return b;
}

// A pure power curve, its exponent in u8Fixed8: 563/256 is 2.19921875 exactly.
std::vector<std::uint8_t> GammaTag(unsigned exponent256) {
    std::vector<std::uint8_t> b;
    Writer w{b};
    w.Signature("curv");
    w.U32(0);
    w.U32(1);
    w.U16(exponent256);
    return b;
}

}  // namespace

std::vector<std::uint8_t> AdobeRgbCompatibleProfile() {
    // The RGB to XYZ matrix of the space: each primary scaled so that the three add up to white.
    Vector white, red, green, blue;
    FromChromaticity(0.3127, 0.3290, white);
    FromChromaticity(0.64, 0.33, red);
    FromChromaticity(0.21, 0.71, green);
    FromChromaticity(0.15, 0.06, blue);
    Matrix primaries = {{red[0], green[0], blue[0]}, {red[1], green[1], blue[1]}, {red[2], green[2], blue[2]}};
    Matrix inverse;
    Invert(primaries, inverse);
    Vector scale;
    Apply(inverse, white, scale);
    Matrix rgbToXyz;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rgbToXyz[i][j] = primaries[i][j] * scale[j];
    // Bradford chromatic adaptation from D65 to the connection space's D50.
    const Matrix bradford = {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
    Matrix bradfordInverse;
    Invert(bradford, bradfordInverse);
    Vector coneSource, coneTarget;
    Apply(bradford, white, coneSource);
    Apply(bradford, kPcsWhite, coneTarget);
    Matrix gain = {{coneTarget[0] / coneSource[0], 0, 0}, {0, coneTarget[1] / coneSource[1], 0},
                   {0, 0, coneTarget[2] / coneSource[2]}};
    Matrix step, adapt, adapted;
    Multiply(gain, bradford, step);
    Multiply(bradfordInverse, step, adapt);
    Multiply(adapt, rgbToXyz, adapted);
    Vector colorants[3];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 3; ++i) colorants[c][i] = adapted[i][c];

    struct Tag {
        const char* signature;
        std::vector<std::uint8_t> data;
    };
    const Tag tags[] = {
        {"desc", DescriptionTag("Compatible with Adobe RGB (1998)")},
        {"cprt", TextTag("No copyright, use freely")},
        {"wtpt", XyzTag(white)},
        {"rXYZ", XyzTag(colorants[0])},
        {"gXYZ", XyzTag(colorants[1])},
        {"bXYZ", XyzTag(colorants[2])},
        {"rTRC", GammaTag(563)},
    };
    const char* const sharedCurve[] = {"gTRC", "bTRC"};  // point at rTRC's data
    const std::size_t tagCount = sizeof tags / sizeof tags[0] + 2;

    std::vector<std::uint8_t> b;
    Writer w{b};
    w.U32(0);  // the size, filled in below
    w.U32(0);  // no preferred CMM
    w.U32(0x02100000);
    w.Signature("mntr");
    w.Signature("RGB ");
    w.Signature("XYZ ");
    for (const unsigned part : {2026, 1, 1, 0, 0, 0}) w.U16(part);  // a fixed date: equal bytes every time
    w.Signature("acsp");
    w.U32(0);  // no primary platform
    w.U32(0);  // flags
    w.U32(0);  // device maker
    w.U32(0);  // device model
    w.U32(0);  // attributes
    w.U32(0);
    w.U32(0);  // perceptual
    for (const double v : kPcsWhite) w.S15Fixed16(v);
    w.U32(0);  // creator
    b.resize(128, 0);  // profile ID (none in version 2) and reserved bytes

    w.U32(static_cast<std::uint32_t>(tagCount));
    std::size_t at = 128 + 4 + 12 * tagCount;
    std::uint32_t curveAt = 0, curveSize = 0;
    for (const Tag& t : tags) {
        w.Signature(t.signature);
        w.U32(static_cast<std::uint32_t>(at));
        w.U32(static_cast<std::uint32_t>(t.data.size()));
        if (std::strcmp(t.signature, "rTRC") == 0) {
            curveAt = static_cast<std::uint32_t>(at);
            curveSize = static_cast<std::uint32_t>(t.data.size());
        }
        at += (t.data.size() + 3) / 4 * 4;
    }
    for (const char* signature : sharedCurve) {
        w.Signature(signature);
        w.U32(curveAt);
        w.U32(curveSize);
    }
    for (const Tag& t : tags) {
        b.insert(b.end(), t.data.begin(), t.data.end());
        w.Pad();
    }
    const auto size = static_cast<std::uint32_t>(b.size());
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    return b;
}

}  // namespace zentavo
