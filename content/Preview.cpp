#include "Preview.h"

#define TINYGLTF_IMPLEMENTATION
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace content {

namespace {

using Triangle = ModelTriangle;

const uint8_t* AccessorData(const tinygltf::Model& m, int index, size_t& stride, size_t elementSize) {
    const tinygltf::Accessor& a = m.accessors[index];
    const tinygltf::BufferView& v = m.bufferViews[a.bufferView];
    stride = v.byteStride ? v.byteStride : elementSize;
    return m.buffers[v.buffer].data.data() + v.byteOffset + a.byteOffset;
}

std::vector<float> ReadFloats(const tinygltf::Model& m, int index, int components) {
    const tinygltf::Accessor& a = m.accessors[index];
    size_t stride;
    const uint8_t* p = AccessorData(m, index, stride, sizeof(float) * components);
    std::vector<float> out(a.count * components);
    for (size_t i = 0; i < a.count; ++i)
        std::memcpy(&out[i * components], p + i * stride, sizeof(float) * components);
    return out;
}

std::vector<uint32_t> ReadIndices(const tinygltf::Model& m, int index) {
    const tinygltf::Accessor& a = m.accessors[index];
    size_t size = a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT  ? 2
                  : a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ? 1
                                                                             : 4;
    size_t stride;
    const uint8_t* p = AccessorData(m, index, stride, size);
    std::vector<uint32_t> out(a.count);
    for (size_t i = 0; i < a.count; ++i) {
        const uint8_t* e = p + i * stride;
        if (size == 1)
            out[i] = *e;
        else if (size == 2)
            out[i] = static_cast<uint32_t>(e[0] | (e[1] << 8));
        else
            std::memcpy(&out[i], e, 4);
    }
    return out;
}

struct Local {
    glm::vec3 t{0.0f};
    glm::quat r{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 s{1.0f};
};

std::vector<Local> RestPose(const tinygltf::Model& m) {
    std::vector<Local> pose(m.nodes.size());
    for (size_t i = 0; i < m.nodes.size(); ++i) {
        const tinygltf::Node& n = m.nodes[i];
        if (n.translation.size() == 3)
            pose[i].t = glm::vec3(n.translation[0], n.translation[1], n.translation[2]);
        if (n.rotation.size() == 4)
            pose[i].r = glm::quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                                  static_cast<float>(n.rotation[1]), static_cast<float>(n.rotation[2]));
        if (n.scale.size() == 3) pose[i].s = glm::vec3(n.scale[0], n.scale[1], n.scale[2]);
    }
    return pose;
}

void ApplyClip(const tinygltf::Model& m, const tinygltf::Animation& anim, float time,
               std::vector<Local>& pose) {
    for (const tinygltf::AnimationChannel& ch : anim.channels) {
        const tinygltf::AnimationSampler& s = anim.samplers[ch.sampler];
        std::vector<float> times = ReadFloats(m, s.input, 1);
        int comps = ch.target_path == "rotation" ? 4 : 3;
        std::vector<float> values = ReadFloats(m, s.output, comps);
        size_t k = 0;
        while (k + 1 < times.size() && times[k + 1] < time)
            ++k;
        size_t k1 = std::min(k + 1, times.size() - 1);
        float f = k1 == k ? 0.0f : std::clamp((time - times[k]) / (times[k1] - times[k]), 0.0f, 1.0f);
        const float* a = &values[k * comps];
        const float* b = &values[k1 * comps];
        Local& l = pose[ch.target_node];
        if (comps == 4) {
            glm::quat qa(a[3], a[0], a[1], a[2]), qb(b[3], b[0], b[1], b[2]);
            l.r = glm::slerp(qa, qb, f);
        } else {
            glm::vec3 v = glm::mix(glm::vec3(a[0], a[1], a[2]), glm::vec3(b[0], b[1], b[2]), f);
            (ch.target_path == "translation" ? l.t : l.s) = v;
        }
    }
}

void WorldMatrices(const tinygltf::Model& m, const std::vector<Local>& pose, int node,
                   const glm::mat4& parent, std::vector<glm::mat4>& out) {
    const Local& l = pose[node];
    out[node] = parent * glm::translate(glm::mat4(1.0f), l.t) * glm::mat4_cast(l.r) *
                glm::scale(glm::mat4(1.0f), l.s);
    for (int c : m.nodes[node].children)
        WorldMatrices(m, pose, c, out[node], out);
}

std::vector<Triangle> Triangles(const tinygltf::Model& m, const std::vector<glm::mat4>& world) {
    std::vector<Triangle> out;
    for (size_t i = 0; i < m.nodes.size(); ++i) {
        if (m.nodes[i].mesh < 0) continue;
        glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(world[i])));
        for (const tinygltf::Primitive& prim : m.meshes[m.nodes[i].mesh].primitives) {
            std::vector<float> pos = ReadFloats(m, prim.attributes.at("POSITION"), 3);
            std::vector<float> nor = ReadFloats(m, prim.attributes.at("NORMAL"), 3);
            std::vector<uint32_t> idx = ReadIndices(m, prim.indices);
            glm::vec3 colour(0.8f);
            if (prim.material >= 0) {
                const auto& f = m.materials[prim.material].pbrMetallicRoughness.baseColorFactor;
                colour = glm::vec3(f[0], f[1], f[2]);
            }
            for (size_t t = 0; t + 2 < idx.size(); t += 3) {
                Triangle tri;
                for (int c = 0; c < 3; ++c) {
                    uint32_t v = idx[t + c];
                    tri.p[c] =
                        glm::vec3(world[i] * glm::vec4(pos[v * 3], pos[v * 3 + 1], pos[v * 3 + 2], 1.0f));
                }
                uint32_t v0 = idx[t];
                tri.normal =
                    glm::normalize(normalMatrix * glm::vec3(nor[v0 * 3], nor[v0 * 3 + 1], nor[v0 * 3 + 2]));
                tri.colour = colour;
                out.push_back(tri);
            }
        }
    }
    return out;
}

struct View {
    glm::vec3 right, up, forward;
};

View MakeView(glm::vec3 forward) {
    View v;
    v.forward = glm::normalize(forward);
    // Left-handed: right = up x forward, as the engine's camera has it.
    v.right = glm::normalize(glm::cross(glm::vec3(0, 1, 0), v.forward));
    v.up = glm::cross(v.forward, v.right);
    return v;
}

uint8_t ToSrgb8(float linear) {
    float c = std::clamp(linear, 0.0f, 1.0f);
    float s = c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    return static_cast<uint8_t>(std::lround(s * 255.0f));
}

class Canvas {
public:
    Canvas(int w, int h)
        : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3), depth(static_cast<size_t>(w) * h) {}

    void Clear(int x0, int y0, int size, float groundRow) {
        for (int y = y0; y < y0 + size; ++y)
            for (int x = x0; x < x0 + size; ++x) {
                bool ground = static_cast<float>(y - y0) > groundRow;
                Set(x, y, ground ? glm::vec3(0.30f, 0.42f, 0.26f) : glm::vec3(0.62f, 0.74f, 0.86f));
                depth[Index(x, y)] = std::numeric_limits<float>::max();
            }
    }

    void Fill(int x0, int y0, int size, const glm::vec3 (&s)[3], glm::vec3 colour) {
        int minX = std::max(x0, static_cast<int>(std::floor(std::min({s[0].x, s[1].x, s[2].x}))));
        int maxX = std::min(x0 + size - 1, static_cast<int>(std::ceil(std::max({s[0].x, s[1].x, s[2].x}))));
        int minY = std::max(y0, static_cast<int>(std::floor(std::min({s[0].y, s[1].y, s[2].y}))));
        int maxY = std::min(y0 + size - 1, static_cast<int>(std::ceil(std::max({s[0].y, s[1].y, s[2].y}))));
        float area = Edge(s[0], s[1], s[2]);
        if (std::fabs(area) < 1e-8f) return;
        for (int y = minY; y <= maxY; ++y)
            for (int x = minX; x <= maxX; ++x) {
                glm::vec3 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, 0.0f);
                float w0 = Edge(s[1], s[2], p) / area, w1 = Edge(s[2], s[0], p) / area,
                      w2 = Edge(s[0], s[1], p) / area;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                float z = w0 * s[0].z + w1 * s[1].z + w2 * s[2].z;
                size_t i = Index(x, y);
                if (z >= depth[i]) continue;
                depth[i] = z;
                Set(x, y, colour);
            }
    }

    void Disc(int x0, int y0, int size, glm::vec3 centre, float radius, glm::vec3 colour) {
        for (int y = std::max(y0, static_cast<int>(centre.y - radius));
             y < std::min(y0 + size, static_cast<int>(centre.y + radius) + 1); ++y)
            for (int x = std::max(x0, static_cast<int>(centre.x - radius));
                 x < std::min(x0 + size, static_cast<int>(centre.x + radius) + 1); ++x) {
                float dx = (static_cast<float>(x) + 0.5f - centre.x) / radius,
                      dy = (static_cast<float>(y) + 0.5f - centre.y) / radius;
                float rr = dx * dx + dy * dy;
                if (rr > 1.0f) continue;
                float dz = std::sqrt(1.0f - rr);
                float z = centre.z - dz * radius;
                size_t i = Index(x, y);
                if (z >= depth[i]) continue;
                depth[i] = z;
                Set(x, y,
                    colour * (0.45f + 0.55f * std::max(0.0f, 0.5f * dz - 0.4f * dx - 0.5f * dy + 0.3f)));
            }
    }

    void Set(int x, int y, glm::vec3 linear) {
        size_t i = Index(x, y) * 3;
        rgb[i] = ToSrgb8(linear.r);
        rgb[i + 1] = ToSrgb8(linear.g);
        rgb[i + 2] = ToSrgb8(linear.b);
    }

    int width, height;
    std::vector<uint8_t> rgb;

private:
    static float Edge(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    }
    size_t Index(int x, int y) const { return static_cast<size_t>(y) * width + x; }
    std::vector<float> depth;
};

} // namespace

std::vector<ModelTriangle> LoadRestTriangles(const std::filesystem::path& model, std::string& error) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model m;
    std::string warning;
    if (!loader.LoadASCIIFromFile(&m, &error, &warning, model.string())) {
        error = "cannot load " + model.string() + ": " + error;
        return {};
    }
    std::vector<glm::mat4> world(m.nodes.size(), glm::mat4(1.0f));
    std::vector<Local> rest = RestPose(m);
    for (int r : m.scenes.empty() ? std::vector<int>{0} : m.scenes[m.defaultScene < 0 ? 0 : m.defaultScene].nodes)
        WorldMatrices(m, rest, r, glm::mat4(1.0f), world);
    return Triangles(m, world);
}

std::string RenderPreview(const PreviewRequest& request) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model m;
    std::string error, warning;
    if (!loader.LoadASCIIFromFile(&m, &error, &warning, request.model.string()))
        return "cannot load " + request.model.string() + ": " + error;
    const tinygltf::Animation* anim = nullptr;
    if (!request.clip.empty()) {
        for (const tinygltf::Animation& a : m.animations)
            if (a.name == request.clip) anim = &a;
        if (!anim) return request.model.string() + " has no clip " + request.clip;
    }
    std::vector<float> times = request.times.empty() ? std::vector<float>{0.0f} : request.times;
    std::vector<int> roots =
        m.scenes.empty() ? std::vector<int>{0} : m.scenes[m.defaultScene < 0 ? 0 : m.defaultScene].nodes;

    auto pose = [&](float time) {
        std::vector<Local> local = RestPose(m);
        if (anim) ApplyClip(m, *anim, time, local);
        std::vector<glm::mat4> world(m.nodes.size(), glm::mat4(1.0f));
        for (int r : roots)
            WorldMatrices(m, local, r, glm::mat4(1.0f), world);
        return world;
    };

    // Frame every panel on the rest pose's bounds, so that motion shows as movement.
    std::vector<Triangle> rest = Triangles(m, pose(0.0f));
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (const Triangle& t : rest)
        for (const glm::vec3& p : t.p) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
    lo = glm::min(lo, glm::vec3(lo.x, 0.0f, lo.z));
    glm::vec3 centre = (lo + hi) * 0.5f;
    float extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z}) * 1.4f;
    const int size = request.panelSize;
    float scale = static_cast<float>(size) / extent;

    const View views[3] = {MakeView({0, 0, -1}), MakeView({-1, 0, 0}), MakeView({-0.55f, -0.45f, -0.7f})};
    const glm::vec3 light = glm::normalize(glm::vec3(-0.35f, 0.8f, 0.6f));
    int ballSocket = -1;
    for (size_t i = 0; i < m.nodes.size(); ++i)
        if (m.nodes[i].name == "BallSocket") ballSocket = static_cast<int>(i);

    Canvas canvas(size * static_cast<int>(times.size()), size * 3);
    for (size_t col = 0; col < times.size(); ++col) {
        std::vector<glm::mat4> world = pose(times[col]);
        std::vector<Triangle> tris = Triangles(m, world);
        for (int row = 0; row < 3; ++row) {
            const View& v = views[row];
            int x0 = static_cast<int>(col) * size, y0 = row * size;
            auto project = [&](glm::vec3 p) {
                glm::vec3 d = p - centre;
                return glm::vec3(static_cast<float>(x0) + size * 0.5f + glm::dot(d, v.right) * scale,
                                 static_cast<float>(y0) + size * 0.5f - glm::dot(d, v.up) * scale,
                                 glm::dot(d, v.forward));
            };
            float groundRow = row < 2
                                  ? project(glm::vec3(centre.x, 0.0f, centre.z)).y - static_cast<float>(y0)
                                  : static_cast<float>(size) * 2.0f;
            canvas.Clear(x0, y0, size, groundRow);
            for (const Triangle& t : tris) {
                glm::vec3 s[3] = {project(t.p[0]), project(t.p[1]), project(t.p[2])};
                float shade = 0.38f + 0.62f * std::max(0.0f, glm::dot(t.normal, light));
                canvas.Fill(x0, y0, size, s, t.colour * shade);
            }
            if (ballSocket >= 0)
                canvas.Disc(x0, y0, size, project(glm::vec3(world[ballSocket][3])), 0.11f * scale,
                            glm::vec3(1.0f, 0.35f, 0.05f));
            for (int i = 0; i < size; ++i) {
                canvas.Set(x0 + i, y0, glm::vec3(0.1f));
                canvas.Set(x0, y0 + i, glm::vec3(0.1f));
            }
        }
    }
    if (!stbi_write_png(request.output.string().c_str(), canvas.width, canvas.height, 3, canvas.rgb.data(),
                        canvas.width * 3))
        return "cannot write " + request.output.string();
    return {};
}

} // namespace content
