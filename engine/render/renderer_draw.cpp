// The renderer's drawing steps: clears, region copies, and the objects of a camera lit by lamps.

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/gtc/type_ptr.hpp>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/render/gl_support.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer_state.h"
#include "engine/world.h"

namespace engine::render {
namespace {

using detail::debugCheckGl;
using detail::SavedGlState;

// The six planes of a view-projection's frustum, normals pointing inwards.
std::array<Vec4, 6> frustumPlanes(const Mat4& m) {
  // GLM stores columns, so a row is picked across the four of them. Clip x is row 0 times the
  // point and clip w is row 3 times it; inside means -w <= x <= w, hence row 3 plus and minus row
  // 0 for left and right, and likewise for y and z.
  auto row = [&](int i) { return Vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
  std::array<Vec4, 6> planes = {row(3) + row(0), row(3) - row(0), row(3) + row(1),
                                row(3) - row(1), row(3) + row(2), row(3) - row(2)};
  for (Vec4& plane : planes) {
    // With unit normals the plane equation gives a distance in world units, which outside()
    // compares with a radius. A zero normal is left undivided.
    const float length = glm::length(Vec3(plane));
    if (length > 0.0f) plane /= length;
  }
  return planes;
}

// Tests a sphere around the centre. With radius 2, a centre 3 behind a plane is out, while one 1
// behind is kept. A sphere near a frustum corner can pass though it is not visible; that costs a
// draw but loses no object.
bool outside(const std::array<Vec4, 6>& planes, const Bounds& bounds) {
  const float radius = bounds.radius();
  for (const Vec4& plane : planes) {
    if (glm::dot(Vec3(plane), bounds.center) + plane.w < -radius) return true;
  }
  return false;
}

// Beyond the per-layer distance of the camera (or its far plane when that is 0).
bool beyondLayerDistance(const Camera& camera, const CameraView& view, const Bounds& bounds,
                         int layer) {
  const float limit = camera.layerCullDistances[static_cast<std::size_t>(layer)];
  // Written as a negation so that zero, negative and NaN limits all mean no limit of the layer's
  // own.
  if (!(limit > 0.0f)) return false;
  // Spherical culling measures straight from the camera, so turning it changes nothing; otherwise
  // depth along the view counts. A point 30 aside and 40 ahead is 50 away in the first case and 40
  // in the second.
  const float distance = camera.layerCullSpherical
                             ? glm::distance(camera.transform().position(), bounds.center)
                             : (view.worldToCamera * Vec4(bounds.center, 1.0f)).z;
  // The near side of the object decides: with limit 50 and radius 3, distance 52 gives 49 and is
  // kept, 54 gives 51 and is culled.
  return distance - bounds.radius() > limit;
}

// Gives -1 for a uniform the shader does not have, which setBuiltins takes as a reason to skip it.
GLint uniformLocation(const Shader& shader, std::string_view name) {
  const auto index = shader.findUniform(name);
  return index ? shader.uniforms()[*index].location : -1;
}

// The glUniform calls write to the program in use, so the shader must be bound first, as
// drawMeshPasses does. Parameters the shader lacks are skipped along with the work of computing
// them.
void setBuiltins(const Shader& shader, const Mat4& model, const CameraView& view,
                 const LampUniforms& lamps, const Color& ambient) {
  if (GLint at = uniformLocation(shader, "u_model"); at >= 0) {
    glUniformMatrix4fv(at, 1, GL_FALSE, glm::value_ptr(model));
  }
  if (GLint at = uniformLocation(shader, "u_viewProjection"); at >= 0) {
    glUniformMatrix4fv(at, 1, GL_FALSE, glm::value_ptr(view.viewProjection));
  }
  if (GLint at = uniformLocation(shader, "u_normalMatrix"); at >= 0) {
    // Keeps normals perpendicular under uneven scale: with scale (2, 1, 1), the normal (1, 1, 0)
    // becomes (0.5, 1, 0). The length changes too, so unit normals need normalizing afterwards.
    const Mat4 normalMatrix = glm::transpose(glm::inverse(model));
    glUniformMatrix4fv(at, 1, GL_FALSE, glm::value_ptr(normalMatrix));
  }
  if (GLint at = uniformLocation(shader, "u_cameraPosition"); at >= 0) {
    const Vec4 position(view.camera.transform().position(), 1.0f);
    glUniform4fv(at, 1, glm::value_ptr(position));
  }
  if (GLint at = uniformLocation(shader, "u_ambient"); at >= 0) {
    glUniform4fv(at, 1, glm::value_ptr(ambient));
  }
  if (GLint at = uniformLocation(shader, "u_lampCount"); at >= 0) glUniform1i(at, lamps.count);
  if (GLint at = uniformLocation(shader, "u_directionalLampCount"); at >= 0) {
    glUniform1i(at, lamps.directionalCount);
  }
  if (GLint at = uniformLocation(shader, "u_spotLampCount"); at >= 0) glUniform1i(at, lamps.spotCount);
  // The full arrays are sent whatever the count, so no slot keeps a lamp from an earlier draw with
  // the same program.
  const GLsizei n = Renderer::kMaxLampsPerObject;
  if (GLint at = uniformLocation(shader, "u_lampPosition"); at >= 0) {
    glUniform4fv(at, n, glm::value_ptr(lamps.position[0]));
  }
  if (GLint at = uniformLocation(shader, "u_lampColor"); at >= 0) {
    glUniform4fv(at, n, glm::value_ptr(lamps.color[0]));
  }
  if (GLint at = uniformLocation(shader, "u_lampDirection"); at >= 0) {
    glUniform4fv(at, n, glm::value_ptr(lamps.direction[0]));
  }
  if (GLint at = uniformLocation(shader, "u_lampShape"); at >= 0) {
    glUniform4fv(at, n, glm::value_ptr(lamps.shape[0]));
  }
  debugCheckGl("setting the renderer's parameters");
}

// The GL state of mesh drawing into a view, and the state before it back at the end.
class MeshDrawScope {
 public:
  // The earlier state has to be read before anything below changes it: saved_ takes its part
  // first, then the three values that this class restores itself are queried.
  MeshDrawScope(GraphicsDevice& device, const CameraView& view)
      : saved_(std::min(device.maxTextureUnits(), SavedGlState::kMaxUnits)) {
    saved_.useNeutralState();
    glGetIntegerv(GL_FRONT_FACE, &frontFace_);
    glGetIntegerv(GL_CULL_FACE_MODE, &cullFace_);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc_);
    glBindFramebuffer(GL_FRAMEBUFFER, view.target.nativeFramebuffer());
    glViewport(view.viewport.x, view.viewport.y, view.viewport.width, view.viewport.height);
    if (view.target.hasDepth()) {
      glEnable(GL_DEPTH_TEST);
      // Equal depth passes, so a further pass over the same mesh can draw on top of the first;
      // GL_LESS would reject its fragments.
      glDepthFunc(GL_LEQUAL);
    }
    // Fronts run clockwise (mesh.h); the projection keeps the engine's handedness on screen.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    debugCheckGl("setting up mesh drawing");
  }
  // This body runs before saved_ is destroyed, so the face and depth settings go back first.
  ~MeshDrawScope() {
    glFrontFace(static_cast<GLenum>(frontFace_));
    glCullFace(static_cast<GLenum>(cullFace_));
    glDepthFunc(static_cast<GLenum>(depthFunc_));
  }
  MeshDrawScope(const MeshDrawScope&) = delete;
  MeshDrawScope& operator=(const MeshDrawScope&) = delete;

 private:
  SavedGlState saved_;
  GLint frontFace_ = GL_CCW;
  GLint cullFace_ = GL_BACK;
  GLint depthFunc_ = GL_LESS;
};

}  // namespace

// Skybox and SolidColor clear colour and depth through the device and return. Skybox is a flat
// fill with the renderer's sky colour. DepthOnly continues below with direct GL calls, leaving
// colour as it is.
void Renderer::State::clearView(ClearMode mode, const Color& color, const RenderTexture& target,
                                const PixelRect& rect) {
  device.setTarget(target);
  if (!device.setViewport(rect)) return;
  switch (mode) {
    case ClearMode::Skybox: device.clear(owner.options_.skyColor, true); return;
    case ClearMode::SolidColor: device.clear(color, true); return;
    case ClearMode::DepthOnly: break;
    case ClearMode::Nothing: return;
  }
  if (!target.hasDepth()) return;
  SavedGlState saved(0);
  saved.useNeutralState();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.nativeFramebuffer());
  // glClear ignores the viewport, so the scissor rectangle is what confines the clear to this
  // camera's part of the target.
  glEnable(GL_SCISSOR_TEST);
  glScissor(rect.x, rect.y, rect.width, rect.height);
  glClearDepthf(1.0f);
  glClearStencil(0);
  // glClear obeys the stencil write mask, so all eight bits are opened before stencil is reset
  // with depth.
  glStencilMask(0xFF);
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  debugCheckGl("clearing depth");
}

// Copies colour only. GL takes corners rather than sizes, so a 400x300 rectangle at x 400 reads
// from (400, 0) to (800, 300). The caller asks for a picture of the rectangle's size, so pixels
// map one to one.
void Renderer::State::copyRegion(const RenderTexture& from, const PixelRect& rect,
                                 const RenderTexture& to) {
  SavedGlState saved(0);
  saved.useNeutralState();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from.nativeFramebuffer());
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to.nativeFramebuffer());
  glBlitFramebuffer(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height, 0, 0, to.width(),
                    to.height(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
  debugCheckGl("copying a viewport into a temporary picture");
}

namespace {

// Every enabled T on an active object, depth first, into `out` (emptied first, capacity kept).
template <class T>
void gather(const World& world, std::vector<T*>& out) {
  out.clear();
  world.visitObjects(Inactive::Exclude, [&](const Object& object) {
    for (const auto& component : object.components()) {
      // The cast also finds classes derived from T, and an object with several matching components
      // adds each of them.
      if (auto* t = dynamic_cast<T*>(component.get()); t && t->enabled()) out.push_back(t);
    }
    return true;
  });
}

}  // namespace

void Renderer::State::gatherFrame(const World& world) {
  gather(world, cameras);
  // By depth, ties by creation order (unique), so the order is the same every frame.
  std::sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) {
    if (a->depth != b->depth) return a->depth < b->depth;
    return a->creationOrder() < b->creationOrder();
  });
  gather(world, meshRenderers);
  gather(world, lamps);
  // Both lists run parallel to meshRenderers by index. Resizing may keep sets from the last frame,
  // but the zeroed flags make drawObjects choose again before it uses one.
  lampSets.resize(meshRenderers.size());
  lampSetChosen.assign(meshRenderers.size(), 0);
}

// Clearing keeps the capacity for the next frame. With the lamp list empty, a drawMesh call made
// after the frame gets the ambient light but no lamps.
void Renderer::State::endFrame() {
  // Nothing of the frame is reached after it; the pointers would dangle by the next one.
  cameras.clear();
  meshRenderers.clear();
  lamps.clear();
}

// Scores the lamps that can reach the box, keeps the strongest, then orders those by kind and
// fills the uniform slots. lampChoices is scratch storage shared by all calls, so its content does
// not outlast one.
void Renderer::State::chooseLamps(const Bounds& bounds, int layer, LampUniforms& out) {
  lampChoices.clear();
  for (const Lamp* lamp : lamps) {
    if ((lamp->cullingMask & layerBit(layer)) == 0 || !(lamp->intensity > 0.0f)) continue;
    // The strongest channel counts: colour (1, 0.5, 0.2) at intensity 2 gives 2. A black lamp
    // gives 0 and is dropped.
    const float brightness =
        std::max({lamp->color.r, lamp->color.g, lamp->color.b}) * lamp->intensity;
    if (!(brightness > 0.0f)) continue;
    if (lamp->kind == LampKind::Directional) {
      // Directional lamps reach everything, so they go first.
      lampChoices.push_back({lamp, 1e30f, lampChoices.size()});
      continue;
    }
    // The nearest point of the object's box: a lamp out of range of all of it lights none of it.
    const Vec3 position = lamp->transform().position();
    // Clamping the lamp's position to the box gives that point. For a box from -1 to 1 on each
    // axis and a lamp at (5, 0, 0) it is (1, 0, 0), 4 away; a lamp inside the box is at distance
    // 0.
    const Vec3 nearest = glm::clamp(position, bounds.center - bounds.extents,
                                    bounds.center + bounds.extents);
    const float score = brightness * lampFalloff(glm::distance(position, nearest), lamp->range);
    if (score > 0.0f) lampChoices.push_back({lamp, score, lampChoices.size()});
  }
  // The strongest first; the lamps' own order breaks ties, as a stable sort would, without its
  // buffer.
  std::sort(lampChoices.begin(), lampChoices.end(), [](const LampChoice& a, const LampChoice& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.order < b.order;
  });
  // The cut must come between the two sorts, while strength still decides the order. With ten
  // directional lamps the first eight in scene order stay and no point or spot lamp gets a slot.
  if (lampChoices.size() > static_cast<std::size_t>(Renderer::kMaxLampsPerObject))
    lampChoices.resize(Renderer::kMaxLampsPerObject);
  // The shader takes them by kind: directional, point, then spot lamps, each with its own loop.
  const auto rank = [](const LampChoice& c) {
    switch (c.lamp->kind) {
      case LampKind::Directional: return 0;
      case LampKind::Point: return 1;
      case LampKind::Spot: break;
    }
    return 2;
  };
  // A spot, a directional and a point lamp come out as directional, point, spot, whatever their
  // scores. Within a kind the scene's order holds, not strength.
  std::sort(lampChoices.begin(), lampChoices.end(), [&](const LampChoice& a, const LampChoice& b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    return a.order < b.order;
  });
  // Resets the counts and zeroes the slots that the loop does not fill.
  out = LampUniforms{};
  for (const LampChoice& choice : lampChoices) {
    const Lamp& lamp = *choice.lamp;
    const std::size_t i = static_cast<std::size_t>(out.count++);
    const Vec3 forward = glm::normalize(lamp.transform().forward());
    out.color[i] = Vec4(Vec3(lamp.color) * lamp.intensity, 1.0f);
    out.direction[i] = Vec4(forward, 0.0f);
    if (lamp.kind == LampKind::Directional) {
      ++out.directionalCount;
      // Negated, since shading needs the way towards the light; w 0 marks a direction rather than
      // a place. The shape slot stays zero for this kind.
      out.position[i] = Vec4(-forward, 0.0f);
      continue;
    }
    out.position[i] = Vec4(lamp.transform().position(), 1.0f);
    // These defaults make the ramp 1 at each angle, so a point lamp is not dimmed by direction.
    float scale = 0.0f;
    float offset = 1.0f;
    if (lamp.kind == LampKind::Spot) {
      ++out.spotCount;
      // smoothstep(edge, softEdge, cosine)'s ramp as cosine * scale + offset.
      const float half = std::clamp(lamp.spotAngle, 1.0f, 179.0f) * 0.5f * kDegToRad;
      const float edge = std::cos(half);
      const float softEdge = std::cos(half * 0.8f);
      // For a 60 degree lamp, edge is cos 30 = 0.866 and softEdge cos 24 = 0.914, so scale is
      // about 21.04 and offset about -18.22. The ramp is then 0 at the edge and 1 from 24 degrees
      // inwards.
      scale = 1.0f / (softEdge - edge);
      offset = -edge * scale;
    }
    out.shape[i] = Vec4(1.0f / (lamp.range * lamp.range), scale, offset,
                        lamp.kind == LampKind::Spot ? 1.0f : 0.0f);
  }
}

// Returns true once each mesh pass has been drawn and there was at least one. The caller must have
// a MeshDrawScope open, since blending, depth writes and bindings are changed here without being
// put back.
bool Renderer::State::drawMeshPasses(const CameraView& view, const Mesh& mesh,
                                     const Material& material, const Mat4& model,
                                     const LampUniforms& lampSet) {
  GpuMaterial* gpu = materialOf(material);
  if (gpu == nullptr) return false;
  GpuMesh* buffers = meshOf(mesh);
  if (buffers == nullptr) return false;
  // The programs for this object's lamps first: one made now gets its textures bound below.
  for (std::size_t i = 0; i < gpu->passes.size(); ++i) {
    // Checking all mesh passes before the first draw means that a missing program leaves the
    // object undrawn instead of half drawn.
    if (gpu->passes[i].drawsMeshes && parametersFor(*gpu, material, i, lampSet) == nullptr)
      return false;
  }
  bindTextures(*gpu);
  bool drew = false;
  for (std::size_t i = 0; i < gpu->passes.size(); ++i) {
    const CompiledPass& pass = gpu->passes[i];
    if (!pass.drawsMeshes) continue;
    const ShaderParameters& parameters = *parametersFor(*gpu, material, i, lampSet);
    if (pass.blend == BlendMode::Alpha) {
      glEnable(GL_BLEND);
      glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
      // Colour mixes by source alpha, while alpha itself accumulates: 0.5 over 0.5 gives 0.5 + 0.5
      // * 0.5 = 0.75.
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      // Blended surfaces test depth but do not write it, so they do not hide other blended
      // surfaces drawn later.
      glDepthMask(GL_FALSE);
    } else {
      // Both are set for each opaque pass because an earlier pass or object may have left blending
      // on and depth writes off.
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
    }
    detail::DrawOverrides overrides;
    overrides.fallbackTexture = &device.whiteTexture();
    if (!detail::bindShaderParameters(parameters, overrides)) return false;
    setBuiltins(parameters.shader(), model, view, lampSet, owner.options_.ambientLight);
    glBindVertexArray(buffers->vertexArray);
    // The null pointer is an offset of 0 into the index buffer that the vertex array carries.
    glDrawElements(GL_TRIANGLES, buffers->indexCount, GL_UNSIGNED_INT, nullptr);
    debugCheckGl("drawing a mesh");
    drew = true;
  }
  // Failed passes have returned above, so nothing drawn here means the shader has no mesh pass.
  // The flag keeps this to one message per GPU material.
  if (!drew && !gpu->reportedNoMeshPass) {
    gpu->reportedNoMeshPass = true;
    log::error("Shader \"" + material.shaderName() +
               "\" has no pass with a vertex stage, so it cannot draw meshes");
  }
  return drew;
}

// Culls and sorts first, then draws under a single GL scope. The tests by layer, material, mesh
// and bounds come before the material's GPU lookup, so hidden objects do not cause shaders to be
// loaded.
int Renderer::State::drawObjects(const CameraView& view) {
  const Camera& camera = view.camera;
  const auto planes = frustumPlanes(view.viewProjection);
  opaque.clear();
  blended.clear();
  for (std::size_t index = 0; index < meshRenderers.size(); ++index) {
    const MeshRenderer* renderer = meshRenderers[index];
    const int layer = renderer->object().layer();
    if (!view.sees(layer) || !renderer->material) continue;
    const MeshFilter* filter = renderer->object().getComponent<MeshFilter>();
    const Mesh* mesh = filter ? filter->mesh.get() : nullptr;
    if (mesh == nullptr || mesh->triangleCount() == 0) continue;
    const Mat4 model = renderer->transform().localToWorldMatrix();
    const Bounds bounds = mesh->bounds().transformed(model);
    if (outside(planes, bounds) || beyondLayerDistance(camera, view, bounds, layer)) continue;
    GpuMaterial* gpu = materialOf(*renderer->material);
    if (gpu == nullptr) continue;
    // The first mesh pass alone decides the list, even if later passes blend differently. A shader
    // without one goes to the opaque list, where drawMeshPasses reports it.
    const auto firstMeshPass = std::find_if(gpu->passes.begin(), gpu->passes.end(),
                                            [](const CompiledPass& p) { return p.drawsMeshes; });
    const bool isBlended = firstMeshPass != gpu->passes.end() && firstMeshPass->blend == BlendMode::Alpha;
    const float depth = (view.worldToCamera * Vec4(bounds.center, 1.0f)).z;
    (isBlended ? blended : opaque).push_back(Drawn{index, mesh, model, depth});
    // Chosen for the first camera that draws the object and reused by later cameras of the frame.
    // Objects that no camera sees cost no lamp search.
    if (!lampSetChosen[index]) {
      chooseLamps(bounds, layer, lampSets[index]);
      lampSetChosen[index] = 1;
    }
  }
  // Opaque objects nearest first, so the depth test spares the shading of what they hide;
  // blended ones over what is behind them, the farthest first. Ties keep the scene's order.
  std::sort(opaque.begin(), opaque.end(), [](const Drawn& a, const Drawn& b) {
    if (a.viewDepth != b.viewDepth) return a.viewDepth < b.viewDepth;
    return a.index < b.index;
  });
  std::sort(blended.begin(), blended.end(), [](const Drawn& a, const Drawn& b) {
    if (a.viewDepth != b.viewDepth) return a.viewDepth > b.viewDepth;
    return a.index < b.index;
  });
  // Leaves before the GL state is saved and changed when there is nothing to draw.
  if (opaque.empty() && blended.empty()) return 0;

  const MeshDrawScope scope(device, view);
  int drawn = 0;
  // Opaque objects must come first: their depth then hides the blended surfaces behind them, and
  // blending finds the finished background.
  for (const auto* list : {&opaque, &blended}) {
    for (const Drawn& item : *list) {
      if (drawMeshPasses(view, *item.mesh, *meshRenderers[item.index]->material, item.model,
                         lampSets[item.index])) {
        ++drawn;
      }
    }
  }
  return drawn;
}

// Chooses lamps anew on each call, as the mesh has no slot in the frame's lists. The layer selects
// lamps only: neither the camera's culling mask nor the frustum is tested, so a drawer that wants
// that asks view.sees itself.
bool Renderer::State::drawMesh(const CameraView& view, const Mesh& mesh, const Material& material,
                               const Mat4& model, int layer) {
  LampUniforms lampSet;
  chooseLamps(mesh.bounds().transformed(model), layer, lampSet);
  const MeshDrawScope scope(device, view);
  return drawMeshPasses(view, mesh, material, model, lampSet);
}

}  // namespace engine::render
