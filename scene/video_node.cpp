/*
 * Plays a video on a quad inside a scene layer. The loaders produce a VideoSource, either a local
 * path or the bytes in memory; VideoNode::Create takes it, makes the render object and material,
 * and starts a VideoNodeRuntime. The picture's size is known only once the player reports the
 * load, so OnVideoLoad builds the mesh and attaches the renderer then. The shared _life flag keeps
 * that callback from entering a node that was destroyed in the meantime.
 */
#include "scene/video_node.h"

#include <cmath>

#include "platform/renderer.h"
#include "platform/world.h"
#include "resources/asset_provider.h"
#include "resources/preload_queue.h"
#include "resources/resource_provider.h"
#include "scene/scene_2d.h"
#include "video/planar_frame.h"

namespace scene {

using platform::GameObject;

namespace {

// With SEPARATE_ALPHA, _AlphaOffset (scale x, scale y, offset x, offset y) maps the frame's
// coordinates to the alpha half; the colour comes from the other half, at the same scale. Offsets
// count from the top of the picture, and textures hold the bottom row first: y is turned over.
constexpr const char* VideoFragment = R"(
in vec2 uv;
in vec4 tint;
uniform float _Saturation;
uniform vec4 _AlphaOffset;
out vec4 fragColor;
void main() {
#ifdef SEPARATE_ALPHA
  vec2 scale = _AlphaOffset.xy;
  vec2 alphaUv = uv * scale + vec2(_AlphaOffset.z, 1.0 - scale.y - _AlphaOffset.w);
  vec2 colourUv = uv * scale + vec2(1.0 - scale.x - _AlphaOffset.z, _AlphaOffset.w);
  vec4 c = vec4(SampleFrame(colourUv).rgb, SampleFrame(alphaUv).g);
#else
  vec4 c = SampleFrame(uv);
#endif
  c *= tint;
  float l = dot(c.rgb, vec3(0.299, 0.587, 0.114));
  c.rgb = mix(vec3(l), c.rgb, _Saturation);
  fragColor = c;
}
)";

}  // namespace

const platform::Shader* VideoShader() {
  static const platform::Shader* shader = [] {
    if (const platform::Shader* existing = platform::Shader::Find("Narrio/Scene/Video")) return existing;
    platform::ShaderSource source;
    source.name = "Narrio/Scene/Video";
    source.vertex = platform::Shader::UnlitVertexSource();
    // The frame is sampled as RGBA or, where the player gives them, as its planes.
    source.fragment = std::string(video::FrameSamplingGlsl()) + VideoFragment;
    // Each material switches these on for itself: Create enables SEPARATE_ALPHA where the
    // description asks for it.
    source.keywords = {"SEPARATE_ALPHA", video::PlanarKeyword};
    source.blend = {platform::BlendFactor::SrcAlpha, platform::BlendFactor::OneMinusSrcAlpha, platform::BlendOp::Add};
    source.srcBlendProperty = "_SrcBlend";
    source.dstBlendProperty = "_DstBlend";
    source.blendOpProperty = "_BlendOp";
    source.defaults = {{"_Color", glm::vec4(1.0f), {}},      {"_MainTex", {}, "white"},
                       {"_CbTex", {}, "white"},          {"_CrTex", {}, "white"},
                       {"_SrcBlend", glm::vec4(5.0f), {}},   {"_DstBlend", glm::vec4(10.0f), {}},
                       {"_BlendOp", glm::vec4(0.0f), {}},    {"_Saturation", glm::vec4(1.0f), {}},
                       {"_AlphaOffset", glm::vec4(1.0f, 1.0f, 0.0f, 0.0f), {}}};
    return platform::Shader::Register(std::move(source));
  }();
  return shader;
}

// p is the pivot as a fraction of the size, and it lands on the object's origin. With w 4, h 2 and
// p (0.5, 0), x runs from -2 to 2 and y from 0 to 2.
std::shared_ptr<platform::Mesh> QuadMeshFactory::CreateQuadMesh(float w, float h, glm::vec2 p, glm::vec2 uvMin,
                                                                glm::vec2 uvMax) {
  auto mesh = std::make_shared<platform::Mesh>();
  const glm::vec3 vertices[] = {{-p.x * w, -p.y * h, 0.0f},
                                {(1.0f - p.x) * w, -p.y * h, 0.0f},
                                {-p.x * w, (1.0f - p.y) * h, 0.0f},
                                {(1.0f - p.x) * w, (1.0f - p.y) * h, 0.0f}};
  // Listed in the order of the vertices: lower left, lower right, upper left, upper right.
  const glm::vec2 uvs[] = {{uvMin.x, uvMin.y}, {uvMax.x, uvMin.y}, {uvMin.x, uvMax.y}, {uvMax.x, uvMax.y}};
  const uint16_t indices[] = {0, 2, 1, 2, 3, 1};
  mesh->SetVertices(vertices);
  mesh->SetUVs(uvs);
  mesh->SetIndices(indices);
  mesh->RecalculateBounds();
  return mesh;
}

void VideoDataLoader::LoadBytes(const std::string& path, std::function<void()> onComplete) {
  resources::ResourceProvider::BytesCallback onLoaded =
      WeakCallback<VideoDataLoader>([onComplete](VideoDataLoader& self, std::optional<resources::Bytes> bytes) {
        if (bytes) {
          auto source = std::make_shared<VideoSource>();
          source->data = std::make_shared<const std::vector<std::byte>>(std::move(*bytes));
          // The asset is set before onComplete runs, so the callback can already read it. When no
          // bytes arrive, the asset stays as it was and onComplete is still called.
          self.asset = std::move(source);
        }
        onComplete();
      });
  resources::ResourceProvider::LoadData(path, std::move(onLoaded));
}

void VideoDataLoader::Load(const Paths& paths, std::function<void()> onComplete) {
  // With no path there is nothing to load, yet completion is still reported. Of several paths, the
  // first is used.
  if (paths.empty()) return onComplete();
  LoadBytes(paths.front(), std::move(onComplete));
}

void VideoFileLoader::Load(const Paths& paths, std::function<void()> onComplete) {
  if (paths.empty()) return onComplete();
  std::string localPath;
  // A file on disk needs no read here: the source just names it and onComplete runs before Load
  // returns. Otherwise the bytes are loaded into memory as for VideoDataLoader.
  if (resources::ResourceProvider::TryGetLocalPath(paths.front(), localPath) && !localPath.empty()) {
    auto source = std::make_shared<VideoSource>();
    source->localPath = std::move(localPath);
    asset = std::move(source);
    return onComplete();
  }
  LoadBytes(paths.front(), std::move(onComplete));
}

// The description is copied because OnVideoLoad and SetLayerColor read it long after the caller's
// reference may have ended.
VideoNodeRuntime::VideoNodeRuntime(const VideoNodeDescription& description, GameObject* renderObject,
                                   std::shared_ptr<platform::Material> material)
    : Node(description.id),
      _video(std::make_unique<video::NativeVideoPlayer>()),
      _renderObject(renderObject),
      _material(std::move(material)),
      _description(std::make_unique<VideoNodeDescription>(description)) {}

VideoNodeRuntime::~VideoNodeRuntime() {
  *_life = false;
  // The player goes while the other members still exist and the flag is already false, so a load
  // callback arriving during its teardown does not reach OnVideoLoad.
  _video.reset();
}

// Returns false when the player refuses the source. On success, Play is called at once, without
// waiting for the load callback that builds the quad.
bool VideoNodeRuntime::Start(const VideoSource& source) {
  std::weak_ptr<bool> life = _life;
  // The planes go to the draw as they are; the frame is not converted to RGBA first.
  _video->SetPlanarOutput(true);
  // The callback holds the flag weakly and looks at it before touching `this`: an expired or false
  // flag means the node is gone or destroyed.
  auto onLoaded = [this, life] {
    auto alive = life.lock();
    if (alive && *alive) OnVideoLoad();
  };
  const bool loaded = source.HasLocalPath() ? _video->Load(source.localPath, _description->loop, onLoaded)
                                            : _video->Load(source.data.get(), _description->loop, onLoaded);
  if (!loaded) return false;
  _video->Play();
  return true;
}

void VideoNodeRuntime::OnVideoLoad() {
  const int videoWidth = _video->Width();
  const int videoHeight = _video->Height();
  GameObject* object = _renderObject.Get();
  // Without a texture, a size or a render object there is nothing to show, and both sizes are
  // divisors below.
  if (!_video->Texture() || videoWidth == 0 || videoHeight == 0 || !object) return;
  const VideoNodeDescription& d = *_description;
  float x = d.x, y = d.y, w = d.w, h = d.h;
  // A width near zero means "derive it from the height", and x then names the middle. A 640x360
  // video with h 720 and x 500 gets w 1280 and x = 500 - 640 = -140.
  if (std::fabs(w) < 0.01f) {
    w = d.h / static_cast<float>(videoHeight) * static_cast<float>(videoWidth);
    x -= w / 2.0f;
  }
  // The same for the height, with y as the middle: w 640 for a 1280x720 video gives h 360, and y
  // moves down by 180.
  if (std::fabs(h) < 0.01f) {
    h = d.w / static_cast<float>(videoWidth) * static_cast<float>(videoHeight);
    y -= h / 2.0f;
  }
  if (const video::PlanarFrame* planes = _video->Planes()) planes->ApplyTo(*_material);
  else _material->SetMainTexture(_video->Texture());
  glm::vec2 uvMin(0.0f), uvMax(1.0f);
  // Decoders pad a side that is not a multiple of 16: its last texels can hold garbage.
  if (videoWidth % 16 != 0) uvMax.x -= 1.5f / static_cast<float>(videoWidth);
  // The last row of the picture is cut at the low end of v because textures hold the bottom row
  // first. For a height of 1080, which leaves 8 over 16, uvMin.y becomes 1.5 / 1080, about 0.0014;
  // a width of 1920 divides evenly and keeps its full range.
  if (videoHeight % 16 != 0) uvMin.y += 1.5f / static_cast<float>(videoHeight);
  auto* filter = object->GetComponent<platform::MeshFilter>();
  if (!filter) filter = object->AddComponent<platform::MeshFilter>();
  // Pivot (0, 0) puts the quad's lower left corner at the position set below, which is why x and y
  // were shifted by half a size above.
  filter->SetSharedMesh(QuadMeshFactory::CreateQuadMesh(w, h, {0.0f, 0.0f}, uvMin, uvMax));
  _material->SetMainColor({d.r, d.g, d.b, d.a});
  auto* renderer = object->GetComponent<platform::MeshRenderer>();
  if (!renderer) renderer = object->AddComponent<platform::MeshRenderer>();
  renderer->SetSharedMaterial(_material);
  object->Local().position = {x, y, 0.0f};
}

void VideoNodeRuntime::SetZ(float z) {
  if (GameObject* object = _renderObject.Get()) object->Local().position.z = z;
}

void VideoNodeRuntime::SetActive(bool active) {
  if (GameObject* object = _renderObject.Get()) object->SetActive(active);
  // Hiding the node also pauses playback, and showing it resumes.
  if (!_video) return;
  if (active) _video->Play();
  else _video->Pause();
}

void VideoNodeRuntime::SetLayerColor(std::string_view layer, glm::vec4 tint, float saturation) {
  // A node draws in a single layer, so colours for other layers are ignored.
  if (layer != _description->layer) return;
  const VideoNodeDescription& d = *_description;
  const glm::vec4 c = Scene2D::SaturateColor({d.r, d.g, d.b, 1.0f}, saturation);
  const platform::Color present = _material->MainColor();
  // The material's present alpha is written back, so the tint's own alpha has no effect here.
  _material->SetColor(platform::Material::MainColorId(), {tint.r * c.r, tint.g * c.g, tint.b * c.b, present.a});
  _material->SetFloat("_Saturation", saturation);
}

bool VideoNodeRuntime::GetBounds(Bounds& bounds) {
  bounds = Bounds{};
  GameObject* object = _renderObject.Get();
  if (!object) return false;
  auto* renderer = object->GetComponent<platform::MeshRenderer>();
  // The renderer is added by OnVideoLoad, so until the video has loaded the node has no bounds and
  // cannot be hit.
  if (!renderer) return false;
  const platform::Bounds box = renderer->GetBounds();
  bounds.center = box.center;
  bounds.extents = box.extents;
  // For an inactive object the bounds are filled in but the result is false, which makes HitTest
  // miss it too.
  return object->ActiveInHierarchy();
}

bool VideoNodeRuntime::HitTest(glm::vec2 point) {
  Bounds bounds;
  if (!GetBounds(bounds)) return false;
  const glm::vec3 min = bounds.Min(), max = bounds.Max();
  // Edges count as inside, and z is not compared.
  return point.x >= min.x && point.x <= max.x && point.y >= min.y && point.y <= max.y;
}

void VideoNodeRuntime::Destroy() {
  if (GameObject* object = _renderObject.Get()) object->Destroy();
  // With the handle empty, later SetZ, SetActive and GetBounds calls find no object and leave it
  // alone.
  _renderObject.Reset();
  *_life = false;
  if (_video) _video->Destroy();
}

void VideoNode::OnEnable() {
  RegisterNodeFactory<Description>(this);
  // Gives the scene a way to make video loaders while this component is enabled; OnDisable takes
  // it back.
  Scene2D::SetVideoLoader(&resources::IPreloadQueue::MakeLoader<VideoFileLoader>);
}

void VideoNode::OnDisable() {
  UnregisterNodeFactory<Description>(this);
  Scene2D::SetVideoLoader(nullptr);
}

void VideoNode::Preload(resources::IPreloadQueue& queue, const NodeDescription& description) {
  const auto* video = dynamic_cast<const Description*>(&description);
  if (!video || video->path.empty()) return;
  // A looping video is held in memory; a single pass can play from the file.
  if (video->loop) queue.Request<VideoDataLoader>(std::string_view(video->path));
  else queue.Request<VideoFileLoader>(std::string_view(video->path));
}

Node* VideoNode::Create(resources::IAssetProvider& assets, const NodeDescription& description,
                        TransformNodeRuntime& parent) {
  const auto* video = dynamic_cast<const Description*>(&description);
  if (!video) return nullptr;
  GameObject* layerObject = parent.GetOrAdd(video->layer);
  if (!layerObject) return nullptr;
  auto source = assets.Get<VideoSource>(std::string_view(video->path));
  // The source is checked before the render object is made, so a missing video leaves none behind.
  if (!source) return nullptr;
  GameObject* object = layerObject->GetWorld().CreateObject(video->id, layerObject);
  object->SetLayer(layerObject->Layer());
  auto material = std::make_shared<platform::Material>(_shader ? _shader : VideoShader());
  material->SetInt("_SrcBlend", 5);
  material->SetInt("_DstBlend", 10);
  material->SetInt("_BlendOp", 0);
  if (video->separateAlpha == SeparateAlpha::AlphaOnRight) {
    material->EnableKeyword("SEPARATE_ALPHA");
    // The alpha half starts at x 0.5. For uv.x 0.2, alpha is read at 0.6 and colour at 0.1.
    material->SetVector("_AlphaOffset", {0.5f, 1.0f, 0.5f, 0.0f});
  } else if (video->separateAlpha == SeparateAlpha::AlphaOnBottom) {
    material->EnableKeyword("SEPARATE_ALPHA");
    // Here the offset counts from the top, so the alpha half is the lower one in texture space:
    // for uv.y 0.2, alpha is read at 0.1 and colour at 0.6.
    material->SetVector("_AlphaOffset", {1.0f, 0.5f, 0.0f, 0.5f});
  }
  auto node = std::make_unique<VideoNodeRuntime>(*video, object, std::move(material));
  if (!node->Start(*source)) {
    // The node's destructor does not destroy the render object, so a failed start has to do it
    // here.
    object->Destroy();
    return nullptr;
  }
  VideoNodeRuntime* raw = node.get();
  // The node joins the parent only after it has started. Moving the unique_ptr leaves the node at
  // the same address, which the `this` captured by the load callback depends on.
  parent.AddChild(std::move(node));
  return raw;
}

}  // namespace scene
