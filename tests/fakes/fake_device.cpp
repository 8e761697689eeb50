/*
 * Acts as a Direct3D 9 device in memory, so that tests can see what a renderer asked of it. A call
 * first passes Enter, which may end it with a failure; then it checks the objects it was handed,
 * applies Direct3D 9's rules, and leaves a record in the device's public lists. Set calls update
 * the bound objects, viewport, samplers and constants, which Clear and DrawPrimitive read later.
 * Copies and clears change real bytes in the fake surfaces, while draws are only recorded. Broken
 * rules are reported to FakePlatform as violations, with or without a refusal.
 */
#include "tests/fakes/fake_device.h"

#include "tests/fakes/fake_direct3d.h"

#include <algorithm>
#include <cstring>

namespace vexturn::fakes {
namespace {

// Joins call arguments with commas for the call log: {16, 8, 1} gives "16,8,1", and an empty list
// gives an empty string.
std::string Numbers(std::initializer_list<unsigned long long> values) {
  std::string text;
  for (const unsigned long long value : values) {
    if (!text.empty()) text += ",";
    text += std::to_string(value);
  }
  return text;
}

// Replaces a held binding: the device keeps one reference to what is bound.
template <class T>
void Rebind(T*& held, T* incoming) {
  // The new reference is taken before the old one is dropped. If the same object is bound again
  // and the device holds its last reference, releasing first would destroy it just before it is
  // used again. Null on either side is allowed, so this also serves to unbind.
  if (incoming != nullptr) incoming->AddRef();
  T* const old = held;
  held = incoming;
  if (old != nullptr) old->Release();
}

// Which pixel shader versions exist: 1.1 to 1.4, 2.0, 2.x (2.1) and 3.0.
bool IsPixelShaderVersion(DWORD version) {
  // A pixel shader's version token has 0xFFFF in its upper half, then the major and the minor
  // version in one byte each: 0xFFFF0104 is 1.4. A vertex shader's token starts with 0xFFFE and
  // stops here.
  if ((version & 0xFFFF0000u) != 0xFFFF0000u) return false;
  const DWORD major = (version >> 8) & 0xFFu;
  const DWORD minor = version & 0xFFu;
  return (major == 1 && minor >= 1 && minor <= 4) || (major == 2 && minor <= 1) || (major == 3 && minor == 0);
}

// The number of tokens of a pixel shader's bytecode, end token included, or
// nothing where the device does not take it: a version it does not run, or a
// stream that reaches a token that cannot stand where it does before its end
// token. Like Direct3D 9, it reads until the end token: a stream without one
// is refused at the first token that is no instruction (or past kMaxTokens).
std::optional<std::size_t> PixelShaderLength(const DWORD* tokens, DWORD deviceVersion) {
  constexpr std::size_t kMaxTokens = 1u << 16;
  constexpr DWORD kEnd = 0x0000FFFFu;
  constexpr DWORD kComment = 0xFFFEu;
  constexpr DWORD kDefine = 0x51u;
  const DWORD version = tokens[0];
  if (!IsPixelShaderVersion(version) || !IsPixelShaderVersion(deviceVersion)) return std::nullopt;
  // With the upper halves known to be equal, the lower halves compare as major, then minor: a 3.0
  // shader (0x0300) is refused on a 2.0 device (0x0200), while a 1.4 shader (0x0104) passes.
  if ((version & 0xFFFFu) > (deviceVersion & 0xFFFFu)) return std::nullopt;
  const bool lengthed = ((version >> 8) & 0xFFu) >= 2;  // from 2.0 on, instructions give their length
  std::size_t at = 1;
  while (at < kMaxTokens) {
    const DWORD instruction = tokens[at];
    if (instruction == kEnd) return at + 1;
    // The top bit tells parameters from instructions, and this position must hold an instruction.
    // The end token is tested first and has that bit clear.
    if ((instruction & 0x80000000u) != 0) return std::nullopt;  // a parameter where an instruction belongs
    ++at;
    if ((instruction & 0xFFFFu) == kComment) {
      // A comment gives its own length in tokens in bits 16 to 30. It is skipped whole, because
      // its contents may look like an end token or a parameter.
      at += (instruction >> 16) & 0x7FFFu;
    } else if (lengthed) {
      // Bits 24 to 27 count the tokens that follow the instruction, so constants and parameters
      // are passed over without looking at them. A length that leads past kMaxTokens ends the
      // loop, and the shader is refused.
      at += (instruction >> 24) & 0xFu;
    } else if ((instruction & 0xFFFFu) == kDefine) {
      // Before 2.0 an instruction ends where the parameter bit stops, but the constants of a
      // definition are plain floats: 1.0f is 0x3F800000, with the top bit clear, and would be
      // taken for the next instruction. The count is therefore fixed.
      at += 5;  // a register and four constants
    } else {
      while (at < kMaxTokens && (tokens[at] & 0x80000000u) != 0) ++at;
    }
  }
  return std::nullopt;
}

// Direct3D 9's D3DTADDRESS_WRAP and D3DSAMP_ADDRESSW, which the system never sets.
constexpr DWORD kAddressWrap = 1;
constexpr std::size_t kAddressW = 3;
// ps_3_0's float constant registers; ps_2_0 and 2.x have 32.
constexpr UINT kPixelConstantRegisters = 224;

// The vertices a primitive count of `type` takes.
UINT VertexCount(D3DPRIMITIVETYPE type, UINT primitiveCount) {
  // A list takes 3 vertices for each primitive; a strip takes 2 to start and 1 for each, so 2
  // triangles need 4. Other types give 0, and a draw of such a type is recorded without vertices.
  if (type == D3DPT_TRIANGLELIST) return 3 * primitiveCount;
  if (type == D3DPT_TRIANGLESTRIP) return primitiveCount == 0 ? 0 : primitiveCount + 2;
  return 0;
}

// Right and bottom are exclusive, so {0, 0, 8, 4} fits an 8x4 surface exactly. Empty and inverted
// rectangles fail as well, and callers may rely on a positive width and height afterwards.
bool Within(const RECT& area, UINT width, UINT height) {
  return area.left >= 0 && area.top >= 0 && area.left < area.right && area.top < area.bottom &&
         area.right <= static_cast<LONG>(width) && area.bottom <= static_cast<LONG>(height);
}

}  // namespace

// Makes the back buffer and puts the device in the state a new Direct3D 9 device has: back buffer
// bound, viewport over all of it, default samplers and zeroed constants. Whatever is set here can
// be seen in the first draw's record if the caller sets nothing.
FakeDevice::FakeDevice(HWND window, UINT backBufferWidth, UINT backBufferHeight, UINT adapter,
                       D3DFORMAT backBufferFormat)
    : FakeCom("device"),
      window_(window),
      adapter_(adapter),
      backBuffer_(FakePlatform::Current().Make<FakeSurface>(this, backBufferWidth, backBufferHeight, backBufferFormat,
                                                            nullptr, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET)) {
  // The back buffer is render target 0 from the start: the device holds one
  // reference as its own and one as the bound target.
  boundTarget_ = backBuffer_;
  // Without this second reference, binding another render target would release the only one, and
  // the device would lose its back buffer.
  backBuffer_->AddRef();
  viewport_ = D3DVIEWPORT9{0, 0, backBufferWidth, backBufferHeight, 0.0f, 1.0f};
  // Direct3D 9's sampler defaults: wrapped addressing, point filters, no mipmaps.
  for (auto& sampler : samplerStates_) {
    sampler[D3DSAMP_ADDRESSU] = kAddressWrap;
    sampler[D3DSAMP_ADDRESSV] = kAddressWrap;
    sampler[kAddressW] = kAddressWrap;
    sampler[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
  }
  // Always sized for the largest shader model, so that a change of pixelShaderVersion needs no
  // resizing and draws can copy the first registers without a check.
  pixelConstants_.assign(kPixelConstantRegisters, Vector4{});
}

// Gives back one reference for each binding and then the device's own on the back buffer. If the
// back buffer is still the bound target, it loses two here, matching the two the constructor gave
// it.
void FakeDevice::OnFinalRelease() {
  for (IDirect3DBaseTexture9*& bound : boundTextures_) Rebind<IDirect3DBaseTexture9>(bound, nullptr);
  Rebind<IDirect3DVertexBuffer9>(boundStream_, nullptr);
  Rebind<IDirect3DPixelShader9>(boundPixelShader_, nullptr);
  Rebind<IDirect3DSurface9>(boundTarget_, nullptr);
  backBuffer_->Release();
}

// The common entry of the device's calls. A use after the last release is reported, but the call
// goes on to the platform. If a result comes back, the caller returns it at once, before it looks
// at output pointers or records anything; `natural` is the error that would be usual for the call
// in question.
std::optional<HRESULT> FakeDevice::Enter(const char* name, std::string arguments, HRESULT natural) {
  if (Destroyed()) FakePlatform::Current().ReportViolation(std::string(name) + " on a destroyed device");
  return FakePlatform::Current().Enter(name, this, std::move(arguments), natural);
}

// Reports but does not refuse, so the calling method goes on to its own rules. The two checks are
// independent: a released resource of another device gives two violations. Null passes, because
// for many calls it means unbinding.
void FakeDevice::CheckOwned(const char* call, const void* resource, FakeDevice* owner, bool gone) {
  if (resource == nullptr) return;
  if (owner != this) {
    FakePlatform::Current().ReportViolation(std::string(call) + " handed a resource of another device");
  }
  if (gone) FakePlatform::Current().ReportViolation(std::string(call) + " handed a released resource");
}

namespace {

// A texture's level is gone with its texture; every other fake with its own count.
bool IsGone(const FakeSurface& surface) { return surface.Gone(); }
// Overload resolution sends surfaces to the version above and textures, vertex buffers and pixel
// shaders to this one.
bool IsGone(const FakeObject& object) { return object.Destroyed(); }

}  // namespace

template <class Fake, class Interface>
void FakeDevice::CheckHanded(const char* call, Interface* resource, const char* what) {
  if (resource == nullptr) return;
  // The cast tells the fakes' own objects from other implementations of the interface. A foreign
  // object has no owner to ask for, so it is reported and the remaining checks are left out.
  const auto* const fake = dynamic_cast<Fake*>(resource);
  if (fake == nullptr) {
    FakePlatform::Current().ReportViolation(std::string(call) + " handed a foreign " + what);
    return;
  }
  CheckOwned(call, fake, fake->Owner(), IsGone(*fake));
}

void FakeDevice::CheckSurface(const char* call, IDirect3DSurface9* surface) {
  CheckHanded<FakeSurface>(call, surface, "surface");
}

// Counts accepted blits only, since StretchRect records nothing for a call it refuses. Clears and
// draws onto the back buffer are not part of it.
std::size_t FakeDevice::CopiesOntoBackBuffer() const {
  return static_cast<std::size_t>(std::count_if(stretches.begin(), stretches.end(),
                                                [this](const StretchRecord& copy) { return copy.dest == backBuffer_; }));
}

// Adds up the presents of the additional chains; the device's own Present counts in `presents`
// instead. The list holds plain pointers without a reference, so the chains must still exist as
// objects when this runs.
std::size_t FakeDevice::ChainPresents() const {
  std::size_t count = 0;
  for (const FakeSwapChain* chain : swapChainsCreated) count += chain->presents.size();
  return count;
}

// Reads the state as it stands after all sets so far, while `samplerStates` keeps the history. A
// sampler or type outside the table gives 0, matching SetSamplerState, which does not store such a
// value.
DWORD FakeDevice::SamplerStateOf(DWORD sampler, D3DSAMPLERSTATETYPE type) const {
  if (sampler >= samplerStates_.size() || type >= samplerStates_[0].size()) return 0;
  return samplerStates_[sampler][type];
}

Vector4 FakeDevice::PixelConstant(UINT index) const {
  return index < pixelConstants_.size() ? pixelConstants_[index] : Vector4{};
}

std::vector<LockRecord> FakeDevice::LocksOf(const FakeSurface* surface) const {
  std::vector<LockRecord> found;
  for (const LockRecord& lock : locks) {
    if (lock.surface == surface) found.push_back(lock);
  }
  return found;
}

// A lock counts as open until RecordUnlock marks it; records are never removed on unlock, so the
// list also serves as the history that LocksOf filters.
std::size_t FakeDevice::LocksOutstanding() const {
  return static_cast<std::size_t>(
      std::count_if(locks.begin(), locks.end(), [](const LockRecord& lock) { return !lock.undone; }));
}

// The returned index is the lock's handle, to be passed to RecordUnlock later. Entries therefore
// have to keep their places while a lock is open. A null rectangle is stored as the whole surface,
// with a flag that tells it from a rectangle of the same size.
std::size_t FakeDevice::RecordLock(const FakeSurface* surface, DWORD flags, const RECT* rect) {
  const RECT whole{0, 0, static_cast<LONG>(surface->Width()), static_cast<LONG>(surface->Height())};
  locks.push_back({surface, flags, rect == nullptr, rect != nullptr ? *rect : whole, false});
  return locks.size() - 1;
}

void FakeDevice::RecordUnlock(std::size_t index) {
  if (index < locks.size()) locks[index].undone = true;
}

// Searches from the newest record back, so the last value set wins. The pointer leads into
// `transforms` and is good only until the next SetTransform, which may move the vector's storage.
// Null means that this type was never set.
const D3DMATRIX* FakeDevice::LastTransform(D3DTRANSFORMSTATETYPE type) const {
  for (auto record = transforms.rbegin(); record != transforms.rend(); ++record) {
    if (record->type == type) return &record->matrix;
  }
  return nullptr;
}

int FakeDevice::TransformCount(D3DTRANSFORMSTATETYPE type) const {
  int count = 0;
  for (const TransformRecord& record : transforms) count += record.type == type ? 1 : 0;
  return count;
}

HRESULT FakeDevice::TestCooperativeLevel() {
  if (const auto failed = Enter("TestCooperativeLevel", {}, D3DERR_DEVICELOST)) return *failed;
  // Each call takes the next scripted answer, and the last one repeats: with two entries the calls
  // read index 0, 1, 1 and so on. An empty script answers S_OK, and the index computed for it is
  // never used. A call that Enter ends does not use up an entry.
  const std::size_t index = cooperativeCalls_ < cooperativeLevels.size() ? cooperativeCalls_ : cooperativeLevels.size() - 1;
  ++cooperativeCalls_;
  return cooperativeLevels.empty() ? S_OK : cooperativeLevels[index];
}

// Copies the device's adjustable fields into a zeroed structure. Capabilities without such a field
// read as 0, which means not offered, and a change to a field shows up at the next call.
HRESULT FakeDevice::GetDeviceCaps(D3DCAPS9* caps) {
  if (const auto failed = Enter("GetDeviceCaps", {})) return *failed;
  if (caps == nullptr) return D3DERR_INVALIDCALL;
  *caps = D3DCAPS9{};
  caps->DeviceType = D3DDEVTYPE_HAL;
  caps->AdapterOrdinal = adapter_;
  caps->Caps2 = caps2;
  caps->TextureCaps = textureCaps;
  caps->DevCaps2 = devCaps2;
  caps->StretchRectFilterCaps = stretchRectFilterCaps;
  caps->PixelShaderVersion = pixelShaderVersion;
  return S_OK;
}

HRESULT FakeDevice::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
  if (const auto failed = Enter("GetDisplayMode", Numbers({swapChain}))) return *failed;
  if (mode == nullptr) return D3DERR_INVALIDCALL;
  *mode = D3DDISPLAYMODE{1920, 1080, 60, displayFormat};
  return S_OK;
}

HRESULT FakeDevice::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) {
  if (const auto failed = Enter("GetCreationParameters", {})) return *failed;
  if (parameters == nullptr) return D3DERR_INVALIDCALL;
  *parameters = D3DDEVICE_CREATION_PARAMETERS{adapter_, D3DDEVTYPE_HAL, window_,
                                              D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED};
  return S_OK;
}

// Direct3D 9's rules for an additional chain: windowed here (the device is), one
// back buffer where it copies, and a size of 0 taken as the device's is.
HRESULT FakeDevice::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters, IDirect3DSwapChain9** swapChain) {
  if (const auto failed = Enter("CreateAdditionalSwapChain",
                                parameters == nullptr ? std::string("null")
                                                      : Numbers({parameters->BackBufferWidth,
                                                                 parameters->BackBufferHeight,
                                                                 parameters->BackBufferFormat,
                                                                 parameters->BackBufferCount, parameters->SwapEffect}),
                                D3DERR_OUTOFVIDEOMEMORY)) {
    return *failed;
  }
  if (parameters == nullptr || swapChain == nullptr) return D3DERR_INVALIDCALL;
  *swapChain = nullptr;
  // The output pointer is already null at this point, so a caller that ignores the refusal does
  // not find an old chain there.
  if (parameters->Windowed == FALSE) {
    FakePlatform::Current().ReportViolation("CreateAdditionalSwapChain full-screen on a windowed device");
    return D3DERR_INVALIDCALL;
  }
  if (parameters->SwapEffect == D3DSWAPEFFECT_COPY && parameters->BackBufferCount > 1) {
    FakePlatform::Current().ReportViolation("CreateAdditionalSwapChain copying with more than one back buffer");
    return D3DERR_INVALIDCALL;
  }
  HWND const window = parameters->hDeviceWindow != nullptr ? parameters->hDeviceWindow : window_;
  // The override window wins over the device's own. Its client area is needed because a side given
  // as 0 is taken from it, so a window the platform does not know makes the call fail without a
  // violation.
  const auto client = FakePlatform::Current().ClientRectOf(window);
  if (!client) return D3DERR_INVALIDCALL;
  // Works on a copy: the chain gets the window and format filled in, while the caller's structure
  // is only read.
  D3DPRESENT_PARAMETERS made = *parameters;
  made.hDeviceWindow = window;
  if (made.BackBufferFormat == D3DFMT_UNKNOWN) made.BackBufferFormat = displayFormat;
  FakeSwapChain* const chain = FakePlatform::Current().Make<FakeSwapChain>(
      this, made, WindowedBackBufferSide(parameters->BackBufferWidth, client->right - client->left),
      WindowedBackBufferSide(parameters->BackBufferHeight, client->bottom - client->top));
  swapChainsCreated.push_back(chain);
  *swapChain = chain;
  return S_OK;
}

HRESULT FakeDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                            const RGNDATA* dirtyRegion) {
  // The log tells only whether all four arguments were null, the plain way to present, and not
  // which of them was set.
  const bool allNull = sourceRect == nullptr && destRect == nullptr && destWindowOverride == nullptr &&
                       dirtyRegion == nullptr;
  if (const auto failed = Enter("Present", allNull ? "null,null,null,null" : "arguments", D3DERR_DEVICELOST)) {
    return *failed;
  }
  // Both misuses are reported without refusing the call, so the present still runs the hook and is
  // counted.
  if (inScene) FakePlatform::Current().ReportViolation("Present inside a scene");
  if (backBuffer_->Locked()) FakePlatform::Current().ReportViolation("Present with its back buffer locked");
  // The hook runs before the count goes up, so inside it `presents` is still the number of earlier
  // presents: 0 during the first.
  if (onPresent) onPresent();
  ++presents;
  return S_OK;
}

HRESULT FakeDevice::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** surface) {
  if (const auto failed = Enter("GetBackBuffer", Numbers({swapChain, backBuffer, type}))) return *failed;
  if (surface == nullptr) return D3DERR_INVALIDCALL;
  // The caller gets a reference of its own and has to release it. The chain index, buffer index
  // and type go into the log only; each call gives the same surface.
  backBuffer_->AddRef();
  *surface = backBuffer_;
  return S_OK;
}

HRESULT FakeDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, HANDLE* sharedHandle) {
  if (const auto failed = Enter("CreateTexture", Numbers({width, height, levels, usage, format, pool}),
                                D3DERR_OUTOFVIDEOMEMORY)) {
    return *failed;
  }
  // `levels` is logged but not handed on to the fake texture, and shared handles are refused
  // altogether.
  if (texture == nullptr || sharedHandle != nullptr) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if ((usage & D3DUSAGE_DYNAMIC) != 0) {
    // Direct3D 9 makes dynamic textures only where the device offers them, and
    // never in the managed pool.
    if ((caps2 & D3DCAPS2_DYNAMICTEXTURES) == 0) {
      FakePlatform::Current().ReportViolation("CreateTexture dynamic on a device without D3DCAPS2_DYNAMICTEXTURES");
      return D3DERR_INVALIDCALL;
    }
    if (pool == D3DPOOL_MANAGED) {
      FakePlatform::Current().ReportViolation("CreateTexture dynamic in the managed pool");
      return D3DERR_INVALIDCALL;
    }
  }
  FakeTexture* const made = FakePlatform::Current().Make<FakeTexture>(this, width, height, usage, format, pool);
  // The list takes no reference. It lets tests find every texture made, in order, while ownership
  // goes to the caller.
  texturesCreated.push_back(made);
  *texture = made;
  return S_OK;
}

HRESULT FakeDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) {
  if (const auto failed = Enter("CreateVertexBuffer", Numbers({length, usage, fvf, pool}), E_OUTOFMEMORY)) {
    return *failed;
  }
  if (vertexBuffer == nullptr || sharedHandle != nullptr) return D3DERR_INVALIDCALL;
  FakeVertexBuffer* const made = FakePlatform::Current().Make<FakeVertexBuffer>(this, length, usage, fvf, pool);
  vertexBuffersCreated.push_back(made);
  *vertexBuffer = made;
  return S_OK;
}

// Resolves missing rectangles to whole surfaces, checks the rules, copies bytes where the result
// is certain, and records the call. The record always holds resolved areas, with two flags telling
// whether the caller gave them.
HRESULT FakeDevice::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
  if (const auto failed = Enter("StretchRect", Describe(source) + "," + Describe(dest) + "," + Numbers({filter}))) {
    return *failed;
  }
  CheckSurface("StretchRect", source);
  CheckSurface("StretchRect", dest);
  // This runs before the rules are checked, so it has to cope with null and foreign surfaces: both
  // give an empty rectangle, and the rule check below then refuses the call.
  const auto whole = [](IDirect3DSurface9* surface) {
    const auto* const fake = dynamic_cast<FakeSurface*>(surface);
    return fake == nullptr ? RECT{} : RECT{0, 0, static_cast<LONG>(fake->Width()), static_cast<LONG>(fake->Height())};
  };
  const RECT sourceArea = sourceRect != nullptr ? *sourceRect : whole(source);
  const RECT destArea = destRect != nullptr ? *destRect : whole(dest);
  // A call that breaks a rule is the caller's fault: refused, as Direct3D 9
  // refuses it, and recorded.
  if (const char* const broken =
          BrokenStretchRule(source, sourceRect != nullptr ? &sourceArea : nullptr, dest,
                            destRect != nullptr ? &destArea : nullptr, filter)) {
    FakePlatform::Current().ReportViolation(std::string("StretchRect ") + broken);
    return D3DERR_INVALIDCALL;
  }
  // Only a plain copy moves bytes: one format, one size, no filtering. A scaled
  // or converting blit leaves the destination's bytes as they were, since what
  // a device's filter or conversion gives is not the fakes' to say; tests see
  // such a blit in `stretches`.
  auto* const from = static_cast<FakeSurface*>(source);
  auto* const to = static_cast<FakeSurface*>(dest);
  // Equal sizes do not need equal positions: 4x2 pixels at {0, 0} may be copied to {4, 2}, since
  // the copy takes the destination's corner as its target.
  const bool sameSize = sourceArea.right - sourceArea.left == destArea.right - destArea.left &&
                        sourceArea.bottom - sourceArea.top == destArea.bottom - destArea.top;
  if (keepsPixels && from->Format() == to->Format() && sameSize &&
      (filter == D3DTEXF_NONE || filter == D3DTEXF_POINT)) {
    CopyArea(from->Layout(), from->Memory().data(), from->Format(), from->Width(), from->Height(), sourceArea,
             to->Layout(), to->Memory().data(), to->Width(), to->Height(), POINT{destArea.left, destArea.top});
  }
  stretches.push_back({source, dest, sourceRect != nullptr, destRect != nullptr, filter, sourceArea, destArea});
  return S_OK;
}

// Reads a render target back into system memory. The bytes are copied whatever `keepsPixels` says;
// that switch governs only StretchRect and Clear.
HRESULT FakeDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) {
  if (const auto failed = Enter("GetRenderTargetData", Describe(renderTarget) + "," + Describe(destSurface),
                                D3DERR_DEVICELOST)) {
    return *failed;
  }
  CheckSurface("GetRenderTargetData", renderTarget);
  CheckSurface("GetRenderTargetData", destSurface);
  if (const char* const broken = BrokenRenderTargetDataRule(renderTarget, destSurface)) {
    FakePlatform::Current().ReportViolation(std::string("GetRenderTargetData ") + broken);
    return D3DERR_INVALIDCALL;
  }
  auto* const from = static_cast<FakeSurface*>(renderTarget);
  auto* const to = static_cast<FakeSurface*>(destSurface);
  // No rectangles exist for this call. The rule above has made sure that the sizes agree, so the
  // source's extent also fits the destination.
  const RECT whole{0, 0, static_cast<LONG>(from->Width()), static_cast<LONG>(from->Height())};
  CopyArea(from->Layout(), from->Memory().data(), from->Format(), from->Width(), from->Height(), whole, to->Layout(),
           to->Memory().data(), to->Width(), to->Height(), POINT{0, 0});
  renderTargetReads.push_back({renderTarget, destSurface});
  return S_OK;
}

// Direct3D 9's rules for GetRenderTargetData, as its documentation gives them.
// Measured under Wine: its own Direct3D 9 also copies from surfaces that are no
// render target, between sizes and formats and into the default pool, and
// refuses a locked destination; DXVK refuses sizes, formats and pools that
// differ but reads any default-pool surface and writes into a locked one. Both
// read inside a scene, which the documentation does not forbid.
const char* FakeDevice::BrokenRenderTargetDataRule(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) const {
  const auto* const from = dynamic_cast<FakeSurface*>(renderTarget);
  const auto* const to = dynamic_cast<FakeSurface*>(dest);
  if (from == nullptr || to == nullptr) return "without a render target or a destination";
  if (from->Gone() || to->Gone()) return "with a released surface";
  if ((from->Usage() & D3DUSAGE_RENDERTARGET) == 0 || from->Pool() != D3DPOOL_DEFAULT) {
    return "from a surface that is not a render target";
  }
  if (to->Pool() != D3DPOOL_SYSTEMMEM) return "into a surface outside the system-memory pool";
  if (from->Width() != to->Width() || from->Height() != to->Height()) return "between sizes";
  if (from->Format() != to->Format()) return "between formats";
  if (from->Locked() || to->Locked()) return "with a locked surface";
  // Zero bytes per pixel marks a format without a known layout. Refusing it here keeps CopyArea
  // from working on one.
  if (BytesPerPixel(from->Format()) == 0) return "of a format the fake cannot lay out";
  return nullptr;
}

// Direct3D 9's rules for StretchRect, as its documentation gives them.
const char* FakeDevice::BrokenStretchRule(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                          const RECT* destRect, D3DTEXTUREFILTERTYPE filter) const {
  if (inScene) return "inside a scene";
  const auto* const from = dynamic_cast<FakeSurface*>(source);
  const auto* const to = dynamic_cast<FakeSurface*>(dest);
  if (from == nullptr || to == nullptr) return "without a source or a destination";
  if (from == to) return "within one surface";
  if (from->Locked() || to->Locked()) return "with a locked surface";
  if (from->Pool() != D3DPOOL_DEFAULT || to->Pool() != D3DPOOL_DEFAULT) return "with a surface outside the default pool";
  // A surface with a container is a texture's level. Reading from one depends on a device
  // capability, while writing to one requires that the texture was made as a render target.
  if (from->Container() != nullptr && (devCaps2 & D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES) == 0) {
    return "from a texture on a device without D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES";
  }
  if (to->Container() != nullptr && (to->Usage() & D3DUSAGE_RENDERTARGET) == 0) {
    return "into a texture that is not a render target";
  }
  const auto within = [](const RECT& area, const FakeSurface& surface) {
    return area.left >= 0 && area.top >= 0 && area.left < area.right && area.top < area.bottom &&
           area.right <= static_cast<LONG>(surface.Width()) && area.bottom <= static_cast<LONG>(surface.Height());
  };
  // A rectangle given must lie within its surface and hold pixels; none is the whole surface.
  if (sourceRect != nullptr && !within(*sourceRect, *from)) {
    return "with a source rectangle that is empty or not within the source";
  }
  if (destRect != nullptr && !within(*destRect, *to)) {
    return "with a destination rectangle that is empty or not within the destination";
  }
  const RECT sourceArea = sourceRect != nullptr ? *sourceRect : RECT{0, 0, static_cast<LONG>(from->Width()),
                                                                       static_cast<LONG>(from->Height())};
  const RECT destArea =
      destRect != nullptr ? *destRect : RECT{0, 0, static_cast<LONG>(to->Width()), static_cast<LONG>(to->Height())};
  const LONG sourceWidth = sourceArea.right - sourceArea.left, sourceHeight = sourceArea.bottom - sourceArea.top;
  const LONG destWidth = destArea.right - destArea.left, destHeight = destArea.bottom - destArea.top;
  // Both can be true at once: 640x360 to 320x720 shrinks across and grows down, so a linear filter
  // then needs the minifying and the magnifying capability. At equal sizes neither is needed, and
  // D3DTEXF_NONE is not held to them at any size.
  const bool shrinks = destWidth < sourceWidth || destHeight < sourceHeight;
  const bool grows = destWidth > sourceWidth || destHeight > sourceHeight;
  if (filter == D3DTEXF_LINEAR && ((shrinks && (stretchRectFilterCaps & D3DPTFILTERCAPS_MINFLINEAR) == 0) ||
                                   (grows && (stretchRectFilterCaps & D3DPTFILTERCAPS_MAGFLINEAR) == 0))) {
    return "with a linear filter the device does not offer (StretchRectFilterCaps)";
  }
  if (filter == D3DTEXF_POINT && ((shrinks && (stretchRectFilterCaps & D3DPTFILTERCAPS_MINFPOINT) == 0) ||
                                  (grows && (stretchRectFilterCaps & D3DPTFILTERCAPS_MAGFPOINT) == 0))) {
    return "with a point filter the device does not offer (StretchRectFilterCaps)";
  }
  if (filter != D3DTEXF_NONE && filter != D3DTEXF_POINT && filter != D3DTEXF_LINEAR) return "with an unknown filter";
  // Without a parent Direct3D object there is nobody to ask, and each pair of formats passes.
  if (direct3d != nullptr && !direct3d->Converts(from->Format(), to->Format())) {
    return "between formats the device does not convert (CheckDeviceFormatConversion)";
  }
  return nullptr;
}

// Copies an unscaled rectangle from system memory to a point in the default pool. As with
// GetRenderTargetData, the bytes always move, without regard to `keepsPixels`, and only accepted
// calls enter `updates`.
HRESULT FakeDevice::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                  const POINT* destPoint) {
  if (const auto failed = Enter("UpdateSurface", Describe(source) + "," + Describe(dest))) return *failed;
  CheckSurface("UpdateSurface", source);
  CheckSurface("UpdateSurface", dest);
  auto* const from = dynamic_cast<FakeSurface*>(source);
  auto* const to = dynamic_cast<FakeSurface*>(dest);
  // The source may still be null or foreign here. It then gets an empty rectangle, and the rule
  // check refuses it before `from` is used.
  const RECT sourceArea = sourceRect != nullptr ? *sourceRect
                          : from != nullptr
                              ? RECT{0, 0, static_cast<LONG>(from->Width()), static_cast<LONG>(from->Height())}
                              : RECT{};
  const POINT point = destPoint != nullptr ? *destPoint : POINT{0, 0};
  if (const char* const broken = BrokenUpdateRule(source, sourceArea, dest, point)) {
    FakePlatform::Current().ReportViolation(std::string("UpdateSurface ") + broken);
    return D3DERR_INVALIDCALL;
  }
  CopyArea(from->Layout(), from->Memory().data(), from->Format(), from->Width(), from->Height(), sourceArea,
           to->Layout(), to->Memory().data(), to->Width(), to->Height(), point);
  updates.push_back({source, dest, sourceArea, point});
  return S_OK;
}

// Direct3D 9's rules for UpdateSurface, as its documentation gives them (DXVK
// keeps them; Wine's Direct3D 9 also copies between surfaces of one pool).
const char* FakeDevice::BrokenUpdateRule(IDirect3DSurface9* source, const RECT& sourceArea, IDirect3DSurface9* dest,
                                         const POINT& destPoint) const {
  const auto* const from = dynamic_cast<FakeSurface*>(source);
  const auto* const to = dynamic_cast<FakeSurface*>(dest);
  if (from == nullptr || to == nullptr) return "without a source or a destination";
  if (from == to) return "within one surface";
  if (from->Pool() != D3DPOOL_SYSTEMMEM) return "from a surface outside the system-memory pool";
  if (to->Pool() != D3DPOOL_DEFAULT) return "into a surface outside the default pool";
  if (from->Format() != to->Format()) return "between formats";
  if (from->Locked() || to->Locked()) return "with a locked surface";
  if (BytesPerPixel(from->Format()) == 0) return "of a format the fake cannot lay out";
  if (!Within(sourceArea, from->Width(), from->Height())) {
    return "with a source rectangle that is empty or not within the source";
  }
  const LONG width = sourceArea.right - sourceArea.left;
  const LONG height = sourceArea.bottom - sourceArea.top;
  // The destination has no size of its own in this call; it is the source's size placed at the
  // point. On an 8x4 surface, 4x2 pixels at {4, 2} end exactly at {8, 4}, while at {5, 3} they
  // would end at {9, 5} and are refused.
  const RECT destArea{destPoint.x, destPoint.y, destPoint.x + width, destPoint.y + height};
  if (!Within(destArea, to->Width(), to->Height())) return "to an area not within the destination";
  // Two pixels share one chroma sample: both refuse a rectangle that splits a pair.
  if (IsPackedYuv(from->Format()) && ((sourceArea.left | sourceArea.right | destPoint.x) & 1) != 0) {
    return "with a rectangle that splits a pixel pair of a 4:2:2 format";
  }
  return nullptr;
}

HRESULT FakeDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, HANDLE* sharedHandle) {
  // The error proposed for a forced failure depends on the pool, since system-memory surfaces run
  // out of ordinary memory and the others out of video memory.
  if (const auto failed = Enter("CreateOffscreenPlainSurface", Numbers({width, height, format, pool}),
                                pool == D3DPOOL_SYSTEMMEM ? E_OUTOFMEMORY : D3DERR_OUTOFVIDEOMEMORY)) {
    return *failed;
  }
  if (surface == nullptr || sharedHandle != nullptr) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  // Offscreen plain surfaces live in the default or the system-memory pool, never
  // the managed one; the fake makes the formats it can lay out.
  if (width == 0 || height == 0 || pool == D3DPOOL_MANAGED || BytesPerPixel(format) == 0) return D3DERR_INVALIDCALL;
  FakeSurface* const made = FakePlatform::Current().Make<FakeSurface>(this, width, height, format, nullptr, pool);
  offscreenSurfacesCreated.push_back(made);
  *surface = made;
  return S_OK;
}

HRESULT FakeDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  if (const auto failed = Enter("SetRenderTarget", Numbers({index}) + "," + Describe(surface))) return *failed;
  CheckSurface("SetRenderTarget", surface);
  // Every request is recorded, also those for other indices or for null, but only a real surface
  // at index 0 changes the bound target. Null at index 0 leaves the old target in place.
  renderTargetsSet.push_back(surface);
  if (index == 0 && surface != nullptr) {
    Rebind(boundTarget_, surface);
    // A new render target 0 resets the viewport to the whole of it.
    const auto* const fake = dynamic_cast<FakeSurface*>(surface);
    if (fake != nullptr) viewport_ = D3DVIEWPORT9{0, 0, fake->Width(), fake->Height(), 0.0f, 1.0f};
  }
  return S_OK;
}

// Only index 0 is kept, so any other index has no answer. The surface comes with an added
// reference that the caller must release.
HRESULT FakeDevice::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
  if (const auto failed = Enter("GetRenderTarget", Numbers({index}), D3DERR_NOTAVAILABLE)) return *failed;
  if (surface == nullptr || index != 0 || boundTarget_ == nullptr) return D3DERR_NOTAVAILABLE;
  boundTarget_->AddRef();
  *surface = boundTarget_;
  return S_OK;
}

HRESULT FakeDevice::BeginScene() {
  if (const auto failed = Enter("BeginScene", {})) return *failed;
  // Scenes do not nest: a second begin is refused, leaves the open scene alone and is not counted.
  if (inScene) return D3DERR_INVALIDCALL;
  inScene = true;
  ++scenesBegun;
  return S_OK;
}

HRESULT FakeDevice::EndScene() {
  if (const auto failed = Enter("EndScene", {})) {
    inScene = false;  // The scene is over either way; the failure is what is reported.
    return *failed;
  }
  // An end without a begin is refused too, so `scenesEnded` counts only scenes that were open. An
  // end that Enter made fail is not counted, although it closes the scene.
  if (!inScene) return D3DERR_INVALIDCALL;
  inScene = false;
  ++scenesEnded;
  return S_OK;
}

HRESULT FakeDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  if (const auto failed = Enter("Clear", Numbers({count, rects != nullptr ? 1u : 0u, flags, color, stencil}) + "," +
                                             std::to_string(z))) {
    return *failed;
  }
  // Direct3D 9 clears only inside the viewport: no rectangles is the whole of
  // it, and every rectangle is clipped to it.
  const LONG left = static_cast<LONG>(viewport_.X);
  const LONG top = static_cast<LONG>(viewport_.Y);
  const LONG right = static_cast<LONG>(viewport_.X + viewport_.Width);
  const LONG bottom = static_cast<LONG>(viewport_.Y + viewport_.Height);
  ClearRecord record{{}, color};
  if (count == 0 || rects == nullptr) {
    record.areas.push_back(RECT{left, top, right, bottom});
  } else {
    for (DWORD i = 0; i < count; ++i) {
      // With a viewport of 64x64 at the origin, {-10, 10, 100, 20} becomes {0, 10, 64, 20}.
      // Rectangles with nothing left are dropped, so a record can have no areas even though the
      // call succeeded.
      const RECT clipped{std::max(rects[i].x1, left), std::max(rects[i].y1, top), std::min(rects[i].x2, right),
                         std::min(rects[i].y2, bottom)};
      if (clipped.left < clipped.right && clipped.top < clipped.bottom) record.areas.push_back(clipped);
    }
  }
  // The target's memory takes the colour, packed as its format packs it. Formats
  // the fakes do not pack keep their bytes; so does every draw, whose pixels are
  // the shader's and the sampler's to say: tests see draws in `draws`.
  auto* const target = dynamic_cast<FakeSurface*>(boundTarget_);
  const std::optional<std::uint32_t> pixel =
      target != nullptr ? PackedColour(target->Format(), color) : std::optional<std::uint32_t>{};
  // `pixel` can have a value only if `target` is not null, so it has to be tested before
  // target->Locked(). Without D3DCLEAR_TARGET the colour stays unused, but the call is still
  // recorded below.
  if (keepsPixels && (flags & D3DCLEAR_TARGET) != 0 && pixel && !target->Locked()) {
    for (const RECT& area : record.areas) {
      // Clips once more, now to the surface itself, so that FillArea gets only coordinates inside
      // the target's memory.
      const RECT clipped{std::max(area.left, LONG{0}), std::max(area.top, LONG{0}),
                         std::min(area.right, static_cast<LONG>(target->Width())),
                         std::min(area.bottom, static_cast<LONG>(target->Height()))};
      if (clipped.left < clipped.right && clipped.top < clipped.bottom) {
        FillArea(target->Layout(), target->Memory().data(), target->Format(), clipped, *pixel);
      }
    }
  }
  clearsDone.push_back(record);
  ++clears;
  return S_OK;
}

HRESULT FakeDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (const auto failed = Enter("SetTransform", Numbers({state}))) return *failed;
  if (matrix == nullptr) return D3DERR_INVALIDCALL;
  // The matrix is copied, so the caller may change or drop its own afterwards. The history is kept
  // whole for LastTransform and TransformCount.
  transforms.push_back({state, *matrix});
  return S_OK;
}

HRESULT FakeDevice::SetViewport(const D3DVIEWPORT9* viewport) {
  // Null gets a branch of its own because the log line below reads the viewport's fields. The call
  // is logged either way.
  if (viewport == nullptr) {
    if (const auto failed = Enter("SetViewport", "null")) return *failed;
    return D3DERR_INVALIDCALL;
  }
  if (const auto failed = Enter("SetViewport", Numbers({viewport->X, viewport->Y, viewport->Width, viewport->Height}))) {
    return *failed;
  }
  // Direct3D 9 refuses a viewport that reaches outside render target 0.
  const auto* const target = dynamic_cast<FakeSurface*>(boundTarget_);
  // The sums are made in 64 bits: X = 0xFFFFFFF0 with a width of 32 would wrap to 16 in 32 bits
  // and seem to fit. A refused viewport leaves the old one in force and is not recorded.
  if (target != nullptr && (std::uint64_t{viewport->X} + viewport->Width > target->Width() ||
                            std::uint64_t{viewport->Y} + viewport->Height > target->Height())) {
    return D3DERR_INVALIDCALL;
  }
  viewport_ = *viewport;
  viewportsSet.push_back(*viewport);
  return S_OK;
}

HRESULT FakeDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (const auto failed = Enter("SetRenderState", Numbers({state, value}))) return *failed;
  // Render states belong to no stage, so the record's first field is 0.
  renderStates.push_back({0, state, value});
  return S_OK;
}

HRESULT FakeDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  if (const auto failed = Enter("SetTexture", Numbers({stage}) + "," + Describe(texture))) return *failed;
  CheckHanded<FakeTexture>("SetTexture", texture, "texture");
  texturesSet.push_back(texture);
  // The device's reference keeps a bound texture alive after its maker lets go, until null or
  // another texture is bound to that stage. A stage past the table is logged and recorded but
  // binds nothing.
  if (stage < boundTextures_.size()) Rebind(boundTextures_[stage], texture);
  return S_OK;
}

HRESULT FakeDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (const auto failed = Enter("SetTextureStageState", Numbers({stage, type, value}))) return *failed;
  textureStageStates.push_back({stage, type, value});
  return S_OK;
}

HRESULT FakeDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  if (const auto failed = Enter("SetSamplerState", Numbers({sampler, type, value}))) return *failed;
  samplerStates.push_back({sampler, type, value});
  // The history above takes every call, while the current table takes only samplers and types it
  // has room for. Draws copy from the table.
  if (sampler < samplerStates_.size() && type < samplerStates_[0].size()) samplerStates_[sampler][type] = value;
  return S_OK;
}

HRESULT FakeDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  if (const auto failed = Enter("DrawPrimitive", Numbers({type, startVertex, primitiveCount}), D3DERR_DEVICELOST)) {
    return *failed;
  }
  if (!inScene) FakePlatform::Current().ReportViolation("DrawPrimitive outside a scene");
  // Goes through all stages, although the record keeps only the first kDrawSnapshotStages, so a
  // locked texture is reported for a stage the snapshot does not show. Each locked binding gives
  // its own violation, and the draw goes on.
  for (IDirect3DBaseTexture9* const bound : boundTextures_) {
    const auto* const texture = dynamic_cast<FakeTexture*>(bound);
    if (texture != nullptr && texture->Level()->Locked()) {
      FakePlatform::Current().ReportViolation("DrawPrimitive with a locked texture bound");
    }
  }
  // These values follow the order of DrawRecord's fields, so a field added in the middle there has
  // to be added here too. Textures, samplers, constants and vertices start empty and are filled in
  // below.
  DrawRecord record{type, startVertex, primitiveCount, boundTextures_[0], boundStream_, boundStride_, fvf_,
                    viewport_, boundPixelShader_, {}, {}, {}, {}};
  for (std::size_t stage = 0; stage < kDrawSnapshotStages; ++stage) {
    record.textures[stage] = boundTextures_[stage];
    const auto& sampler = samplerStates_[stage];
    record.samplers[stage] = SamplerSnapshot{sampler[D3DSAMP_MAGFILTER], sampler[D3DSAMP_MINFILTER],
                                             sampler[D3DSAMP_MIPFILTER], sampler[D3DSAMP_ADDRESSU],
                                             sampler[D3DSAMP_ADDRESSV]};
  }
  for (std::size_t index = 0; index < kDrawSnapshotConstants; ++index) record.constants[index] = pixelConstants_[index];
  // Copied at the time of the draw, because the caller may refill the vertex buffer before a test
  // looks at the record.
  record.vertices = VerticesDrawn(type, startVertex, primitiveCount);
  draws.push_back(std::move(record));
  return S_OK;
}

// Gives the drawn vertices as floats, or nothing if no fake buffer is bound or the stride is 0.
// Running past the buffer's end is reported and also gives nothing, but the draw itself still
// counts.
std::vector<float> FakeDevice::VerticesDrawn(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) const {
  const auto* const buffer = dynamic_cast<FakeVertexBuffer*>(boundStream_);
  if (buffer == nullptr || boundStride_ == 0) return {};
  if (buffer->Locked()) FakePlatform::Current().ReportViolation("DrawPrimitive with its vertex buffer locked");
  // With a stream offset of 16, a stride of 8 and start vertex 1, reading begins at byte 24. One
  // triangle takes 3 * 8 = 24 bytes, up to byte 48, which fits a buffer of 64 and yields 6 floats.
  // The widening keeps a large start vertex from wrapping round to a small offset.
  const std::uint64_t first = std::uint64_t{streamOffset_} + std::uint64_t{startVertex} * boundStride_;
  const std::uint64_t length = std::uint64_t{VertexCount(type, primitiveCount)} * boundStride_;
  if (first + length > buffer->Bytes().size()) {
    FakePlatform::Current().ReportViolation("DrawPrimitive reads past the end of its vertex buffer");
    return {};
  }
  // Whole floats only: 18 bytes would give 4 of them and leave 2 bytes out.
  std::vector<float> floats(static_cast<std::size_t>(length / sizeof(float)));
  std::memcpy(floats.data(), buffer->Bytes().data() + first, floats.size() * sizeof(float));
  return floats;
}

HRESULT FakeDevice::SetFVF(DWORD fvf) {
  if (const auto failed = Enter("SetFVF", Numbers({fvf}))) return *failed;
  fvf_ = fvf;
  return S_OK;
}

HRESULT FakeDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* data, UINT offset, UINT stride) {
  if (const auto failed = Enter("SetStreamSource", Numbers({stream, offset, stride}) + "," + Describe(data))) {
    return *failed;
  }
  CheckHanded<FakeVertexBuffer>("SetStreamSource", data, "vertex buffer");
  // Only stream 0 feeds the draws. Buffer, stride and offset change together, so unbinding with
  // null also replaces the two numbers.
  if (stream == 0) {
    Rebind(boundStream_, data);
    boundStride_ = stride;
    streamOffset_ = offset;
  }
  return S_OK;
}

HRESULT FakeDevice::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
  // Only the version token goes into the log, and it is read only if there is a function to read.
  if (const auto failed = Enter("CreatePixelShader", function != nullptr ? Numbers({function[0]}) : "null",
                                E_OUTOFMEMORY)) {
    return *failed;
  }
  if (function == nullptr || shader == nullptr) return D3DERR_INVALIDCALL;
  // The caller gives no length, so it has to be found by walking the tokens. A stream that cannot
  // be measured, or one too new for the device, is refused before anything is made.
  const std::optional<std::size_t> length = PixelShaderLength(function, pixelShaderVersion);
  if (!length) return D3DERR_INVALIDCALL;
  FakePixelShader* const made =
      FakePlatform::Current().Make<FakePixelShader>(this, std::vector<DWORD>(function, function + *length));
  pixelShadersCreated.push_back(made);
  *shader = made;
  return S_OK;
}

HRESULT FakeDevice::SetPixelShader(IDirect3DPixelShader9* shader) {
  if (const auto failed = Enter("SetPixelShader", Describe(shader))) return *failed;
  CheckHanded<FakePixelShader>("SetPixelShader", shader, "pixel shader");
  pixelShadersSet.push_back(shader);
  // Null is allowed and unbinds the shader. Later draws then record null for it.
  Rebind(boundPixelShader_, shader);
  return S_OK;
}

HRESULT FakeDevice::SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4fCount) {
  if (const auto failed = Enter("SetPixelShaderConstantF", Numbers({startRegister, vector4fCount}))) return *failed;
  // Past the registers of the device's shader model, Direct3D 9 refuses the call.
  const UINT registers = ((pixelShaderVersion >> 8) & 0xFFu) >= 3 ? kPixelConstantRegisters : 32u;
  // Summed in 64 bits, so a huge start register cannot wrap into range. On a 3.0 device, register
  // 223 takes one more vector and a second is refused; below 3.0 the limit is 32. A refused call
  // stores nothing, not even the vectors that would have fitted.
  if (data == nullptr || std::uint64_t{startRegister} + vector4fCount > registers) return D3DERR_INVALIDCALL;
  PixelConstantRecord record{startRegister, {}};
  for (UINT index = 0; index < vector4fCount; ++index) {
    Vector4 value{};
    // Each register takes four floats, so vector `index` starts at float 4 * index: eight floats
    // sent to register 1 fill registers 1 and 2. The range check above keeps the write that
    // follows inside pixelConstants_.
    std::memcpy(value.data(), data + 4 * std::size_t{index}, sizeof value);
    pixelConstants_[startRegister + index] = value;
    record.values.push_back(value);
  }
  pixelConstantsSet.push_back(std::move(record));
  return S_OK;
}

}  // namespace vexturn::fakes
