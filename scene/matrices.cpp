#include "scene/matrices.h"

#include <cmath>

namespace vexturn::scene {
namespace {

// The smallest positive normal float, 2^-126.
constexpr float kSmallestNormal = 1.17549435e-38f;

// (a.x*b.x + a.y*b.y) + a.z*b.z, each product rounded to float before the sum.
float Dot(const D3DVECTOR& a, const D3DVECTOR& b) {
  const float xx = a.x * b.x;
  const float yy = a.y * b.y;
  const float zz = a.z * b.z;
  const float xy = xx + yy;
  return xy + zz;
}

D3DVECTOR Cross(const D3DVECTOR& a, const D3DVECTOR& b) {
  const float x1 = a.y * b.z;
  const float x2 = a.z * b.y;
  const float y1 = a.z * b.x;
  const float y2 = a.x * b.z;
  const float z1 = a.x * b.y;
  const float z2 = a.y * b.x;
  return {x1 - x2, y1 - y2, z1 - z2};
}

// Divides by the length when the squared length is above 2^-126; otherwise, NaN
// included, the vector becomes zero.
D3DVECTOR Normalised(const D3DVECTOR& v) {
  const float squared = Dot(v, v);
  if (!(squared > kSmallestNormal)) return {0.0f, 0.0f, 0.0f};
  const float length = std::sqrt(squared);
  return {v.x / length, v.y / length, v.z / length};
}

}  // namespace

D3DMATRIX& MakeLookAt(D3DMATRIX& result, const D3DVECTOR& eye, const D3DVECTOR& at, const D3DVECTOR& up) {
  const D3DVECTOR z = Normalised({at.x - eye.x, at.y - eye.y, at.z - eye.z});
  const D3DVECTOR x = Normalised(Cross(up, z));
  const D3DVECTOR y = Cross(z, x);

  result._11 = x.x;
  result._12 = y.x;
  result._13 = z.x;
  result._14 = 0.0f;
  result._21 = x.y;
  result._22 = y.y;
  result._23 = z.y;
  result._24 = 0.0f;
  result._31 = x.z;
  result._32 = y.z;
  result._33 = z.z;
  result._34 = 0.0f;
  result._41 = -Dot(x, eye);
  result._42 = -Dot(y, eye);
  result._43 = -Dot(z, eye);
  result._44 = 1.0f;
  return result;
}

float FitScale(float fovY) {
  const float half = fovY * 0.5f;
  return std::cos(half) / std::sin(half);
}

D3DMATRIX& MakeFitPerspective(D3DMATRIX& result, float fovY, float aspect, float zn, float zf) {
  const float yScale = FitScale(fovY);

  result = D3DMATRIX{};
  if (aspect >= 1.0f) {
    result._11 = yScale / aspect;
    result._22 = yScale;
  } else {
    // Also taken for a NaN aspect.
    result._11 = yScale;
    result._22 = yScale * aspect;
  }
  const float q = zf / (zf - zn);
  result._33 = q;
  result._34 = 1.0f;
  result._43 = -(q * zn);
  return result;
}

D3DMATRIX& MakeCoverPerspective(D3DMATRIX& result, float fovY, float aspect, float zn, float zf) {
  // No shape to cover for an empty, negative or unbounded aspect: fitted instead,
  // as the fit rule has it.
  if (!(aspect > 0.0f) || !std::isfinite(aspect)) return MakeFitPerspective(result, fovY, aspect, zn, zf);
  MakeFitPerspective(result, fovY, aspect, zn, zf);
  const float yScale = FitScale(fovY);
  if (aspect >= 1.0f) {
    result._11 = yScale;
    result._22 = yScale * aspect;
  } else {
    result._11 = yScale / aspect;
    result._22 = yScale;
  }
  return result;
}

}  // namespace vexturn::scene
