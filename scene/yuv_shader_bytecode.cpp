// The YUV conversion shader's bytecode, written token by token in Direct3D 9's
// shader token format (picture_shader_bytecode.cpp says how the tokens read), so
// that no compiler or assembler is needed at build or run time.
//
//   ps_2_0
//   def c3, 0, 0, 0, 1
//   dcl t0.xy             ; the luma plane's coordinate
//   dcl t1.xy             ; the chroma planes' coordinate, sited for the video
//   dcl_2d s0             ; luma (Y)
//   dcl_2d s1             ; Cb (U)
//   dcl_2d s2             ; Cr (V)
//   texld r0, t0, s0
//   texld r1, t1, s1
//   texld r2, t1, s2
//   mov r3.x, r0.x        ; r3 = (Y, Cb, Cr, 1), each an L8 texel's 0 to 1
//   mov r3.y, r1.x
//   mov r3.z, r2.x
//   mov r3.w, c3.w
//   dp4_sat r4.x, r3, c0  ; c0..c2: the conversion's rows for red, green, blue
//   dp4_sat r4.y, r3, c1
//   dp4_sat r4.z, r3, c2
//   mov r4.w, c3.w        ; opaque
//   mov oC0, r4
//
// Beyond the picture shader's tokens: register type 2 is a constant (c); `def`
// (0x51) is followed by its register and four floats; dp4 is 0x09; the result
// modifier saturate is bit 20 of a destination; a source's swizzle xxxx is 0x00
// and wwww 0xFF. Coordinates are read at full precision: no partial-precision
// modifier anywhere, since at 1920 to 3840 texels a half-precision step is a
// texel wide.
#include "scene/yuv_picture.h"

namespace vexturn::scene {
namespace {

// Sized by its tokens: a count written by hand would pad a short list with zeros.
constexpr DWORD kYuvShaderTokens[] = {
    0xFFFF0200u,  // ps_2_0
    0x05000051u,  // def, 5 tokens follow
    0xA00F0003u,  //   c3: type 2, write mask xyzw
    0x00000000u,  //   0.0
    0x00000000u,  //   0.0
    0x00000000u,  //   0.0
    0x3F800000u,  //   1.0
    0x0200001Fu,  // dcl t0.xy
    0x80000000u,
    0xB0030000u,
    0x0200001Fu,  // dcl t1.xy
    0x80000000u,
    0xB0030001u,
    0x0200001Fu,  // dcl_2d s0
    0x90000000u,
    0xA00F0800u,
    0x0200001Fu,  // dcl_2d s1
    0x90000000u,
    0xA00F0801u,
    0x0200001Fu,  // dcl_2d s2
    0x90000000u,
    0xA00F0802u,
    0x03000042u,  // texld r0, t0, s0
    0x800F0000u,
    0xB0E40000u,
    0xA0E40800u,
    0x03000042u,  // texld r1, t1, s1
    0x800F0001u,
    0xB0E40001u,
    0xA0E40801u,
    0x03000042u,  // texld r2, t1, s2
    0x800F0002u,
    0xB0E40001u,
    0xA0E40802u,
    0x02000001u,  // mov r3.x, r0.x
    0x80010003u,
    0x80000000u,
    0x02000001u,  // mov r3.y, r1.x
    0x80020003u,
    0x80000001u,
    0x02000001u,  // mov r3.z, r2.x
    0x80040003u,
    0x80000002u,
    0x02000001u,  // mov r3.w, c3.w
    0x80080003u,
    0xA0FF0003u,
    0x03000009u,  // dp4_sat r4.x, r3, c0
    0x80110004u,
    0x80E40003u,
    0xA0E40000u,
    0x03000009u,  // dp4_sat r4.y, r3, c1
    0x80120004u,
    0x80E40003u,
    0xA0E40001u,
    0x03000009u,  // dp4_sat r4.z, r3, c2
    0x80140004u,
    0x80E40003u,
    0xA0E40002u,
    0x02000001u,  // mov r4.w, c3.w
    0x80080004u,
    0xA0FF0003u,
    0x02000001u,  // mov oC0, r4
    0x800F0800u,
    0x80E40004u,
    0x0000FFFFu,  // end
};

}  // namespace

std::span<const DWORD> YuvShaderBytecode() noexcept { return kYuvShaderTokens; }

}  // namespace vexturn::scene
