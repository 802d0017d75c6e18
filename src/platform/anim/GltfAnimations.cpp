/*
 * Turns a glTF model's nodes and animations into engine clips. A load first tries the compact form
 * beside the file and otherwise parses the glTF and hands the model to a Reader, which copies out
 * the nodes, then each animation's channels as tracks, then its events. The Reader reports a
 * problem by throwing ContentError through Fail; the loader catches it and returns nullptr with
 * the error text, so one bad channel rejects the whole file. The finished set holds no pointers
 * into the parsed model.
 */
#include "platform/anim/GltfAnimations.h"

#include "platform/core/Errors.h"
#include "platform/resources/CompactModel.h"
#include "platform/resources/GltfFile.h"

#include <glm/gtx/matrix_decompose.hpp>
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {
namespace {

// Converts one parsed model, which it holds by reference, so the model must outlive it.
class Reader {
public:
    Reader(const tinygltf::Model& model, std::string file) : model(model), file(std::move(file)) {}

    std::shared_ptr<GltfAnimationSet> Read() {
        auto set = std::make_shared<GltfAnimationSet>();
        set->file = file;
        ReadNodes(*set);
        for (size_t i = 0; i < model.animations.size(); ++i)
            set->clips.push_back(ReadAnimation(i));
        return set;
    }

private:
    [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
        throw ContentError(file + ": " + where + ": " + what);
    }

    void ReadNodes(GltfAnimationSet& set) {
        // Same size and order as the model's nodes, so a glTF node index is also an index into
        // this list; the parent links below rely on that.
        set.nodes.resize(model.nodes.size());
        for (size_t i = 0; i < model.nodes.size(); ++i) {
            const tinygltf::Node& n = model.nodes[i];
            GltfNodeInfo& info = set.nodes[i];
            info.name = n.name;
            // The rest pose comes either as a matrix or as separate parts; an absent part keeps
            // its GltfNodeInfo default.
            if (n.matrix.size() == 16) {
                glm::mat4 m(1.0f);
                // glTF stores matrices column by column, as glm indexes them: element 12, the x
                // translation, is c = 3, r = 0 and lands in m[3][0].
                for (int c = 0; c < 4; ++c)
                    for (int r = 0; r < 4; ++r)
                        m[c][r] = static_cast<float>(n.matrix[static_cast<size_t>(c * 4 + r)]);
                glm::vec3 skew;
                glm::vec4 perspective;
                glm::decompose(m, info.scale, info.rotation, info.position, skew, perspective);
            } else {
                if (n.translation.size() == 3)
                    info.position = {static_cast<float>(n.translation[0]),
                                     static_cast<float>(n.translation[1]),
                                     static_cast<float>(n.translation[2])};
                // glTF orders a quaternion x, y, z, w while glm's constructor takes w first, so
                // the identity [0, 0, 0, 1] becomes quat(1, 0, 0, 0).
                if (n.rotation.size() == 4)
                    info.rotation =
                        glm::quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                                  static_cast<float>(n.rotation[1]), static_cast<float>(n.rotation[2]));
                if (n.scale.size() == 3)
                    info.scale = {static_cast<float>(n.scale[0]), static_cast<float>(n.scale[1]),
                                  static_cast<float>(n.scale[2])};
            }
        }
        // glTF lists children but the set stores parents, so the links are inverted here. A node
        // that no list names keeps parent -1 and is a root.
        for (size_t i = 0; i < model.nodes.size(); ++i)
            for (int child : model.nodes[i].children) {
                if (child < 0 || static_cast<size_t>(child) >= set.nodes.size())
                    Fail("nodes[" + std::to_string(i) + "].children",
                         "expected node indices, got " + std::to_string(child));
                set.nodes[static_cast<size_t>(child)].parent = static_cast<int>(i);
            }
    }

    // The floats of an accessor, `components` per element; normalised integers are scaled
    // to [-1, 1] or [0, 1] as glTF defines them.
    std::vector<float> ReadFloats(int index, int components, const std::string& where) const {
        // The checks follow the chain from accessor to buffer view to buffer, and each index is
        // proved in range before it is used, since the file supplies them all.
        if (index < 0 || static_cast<size_t>(index) >= model.accessors.size())
            Fail(where, "expected an accessor index, got " + std::to_string(index));
        const tinygltf::Accessor& a = model.accessors[static_cast<size_t>(index)];
        if (a.sparse.isSparse) Fail(where, "sparse accessors are not supported");
        if (tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type)) != components)
            Fail(where, "expected " + std::to_string(components) + " components per element");
        if (a.bufferView < 0 || static_cast<size_t>(a.bufferView) >= model.bufferViews.size())
            Fail(where, "expected an accessor with a buffer view");
        const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(a.bufferView)];
        if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size())
            Fail(where, "expected a buffer view with a buffer");
        const std::vector<unsigned char>& data = model.buffers[static_cast<size_t>(view.buffer)].data;
        const int componentSize = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
        if (componentSize <= 0) Fail(where, "unknown component type " + std::to_string(a.componentType));
        // Plain integers are refused because Component divides integer types by their range.
        if (a.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT && !a.normalized)
            Fail(where, "expected float or normalised integer components");
        const size_t elementSize = static_cast<size_t>(componentSize) * static_cast<size_t>(components);
        // A stride of 0 in the file means tightly packed, so three floats lie 12 bytes apart. The
        // component size was checked to be positive, so the division by stride below is never by
        // zero.
        const size_t stride = view.byteStride > 0 ? view.byteStride : elementSize;
        // Lengths in the file may lie: check every sum against the real buffer, without overflow.
        if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset)
            Fail(where, "the buffer view reaches past the end of its buffer");
        if (a.byteOffset > view.byteLength)
            Fail(where, "the accessor starts past the end of its buffer view");
        const size_t start = view.byteOffset + a.byteOffset;
        // With 12-byte elements, a stride of 16 and 60 bytes available, (60 - 12) / 16 = 3, so at
        // most 4 elements pass: the last starts at 48 and ends at 60. The element size is compared
        // first because the unsigned subtraction would otherwise wrap.
        const size_t available = view.byteLength - a.byteOffset;
        // The last element starts at stride * (count - 1) and must end inside the view.
        if (a.count > 0 && (available < elementSize || a.count - 1 > (available - elementSize) / stride))
            Fail(where, "the accessor reaches past the end of its buffer");
        std::vector<float> out;
        // Reserving comes after the bounds check, so a huge false count is refused before it can
        // size an allocation.
        out.reserve(a.count * static_cast<size_t>(components));
        for (size_t e = 0; e < a.count; ++e) {
            const unsigned char* element = data.data() + start + e * stride;
            for (int c = 0; c < components; ++c) {
                const unsigned char* p = element + static_cast<size_t>(c * componentSize);
                out.push_back(Component(p, a.componentType));
            }
        }
        return out;
    }

    // Reads one component as a float. Signed types divide by their largest positive value and
    // clamp, because the most negative value overshoots: -128 / 127 is about -1.008 and becomes
    // -1. Unsigned types divide by their maximum, so 51 / 255 gives 0.2. Multi-byte values go
    // through memcpy since p need not be aligned for them.
    static float Component(const unsigned char* p, int type) {
        switch (type) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT: {
            float f;
            std::memcpy(&f, p, sizeof f);
            return f;
        }
        case TINYGLTF_COMPONENT_TYPE_BYTE:
            return std::max(static_cast<float>(*reinterpret_cast<const int8_t*>(p)) / 127.0f, -1.0f);
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return static_cast<float>(*p) / 255.0f;
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
            int16_t v;
            std::memcpy(&v, p, sizeof v);
            return std::max(static_cast<float>(v) / 32767.0f, -1.0f);
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            uint16_t v;
            std::memcpy(&v, p, sizeof v);
            return static_cast<float>(v) / 65535.0f;
        }
        default:
            return 0.0f;
        }
    }

    std::shared_ptr<const AnimationClip> ReadAnimation(size_t index) {
        const tinygltf::Animation& anim = model.animations[index];
        auto clip = std::make_shared<AnimationClip>();
        clip->name = anim.name;
        const std::string animWhere =
            "animation " + std::to_string(index) + (anim.name.empty() ? "" : " '" + anim.name + "'");
        for (size_t c = 0; c < anim.channels.size(); ++c) {
            const tinygltf::AnimationChannel& channel = anim.channels[c];
            const std::string where = animWhere + ": channels[" + std::to_string(c) + "]";
            // A channel aimed by an extension rather than at a node animates nothing we bind.
            if (channel.target_node < 0) continue;
            if (static_cast<size_t>(channel.target_node) >= model.nodes.size())
                Fail(where + ".target.node",
                     "expected a node index, got " + std::to_string(channel.target_node));
            const std::string& nodeName = model.nodes[static_cast<size_t>(channel.target_node)].name;
            if (nodeName.empty())
                Fail(where + ".target.node", "expected a named node (clips bind nodes by name), node " +
                                                 std::to_string(channel.target_node) + " has no name");
            NodeTrack track;
            track.node = nodeName;
            // Only rotation raises this to four. It decides both which accessors ReadFloats
            // accepts and how the flat value list is cut into keys.
            int components = 3;
            if (channel.target_path == "translation") {
                track.property = TrackProperty::Position;
            } else if (channel.target_path == "rotation") {
                track.property = TrackProperty::Rotation;
                components = 4;
            } else if (channel.target_path == "scale") {
                track.property = TrackProperty::Scale;
            } else {
                Fail(where + ".target.path",
                     "expected translation, rotation or scale, got \"" + channel.target_path + "\"");
            }
            if (channel.sampler < 0 || static_cast<size_t>(channel.sampler) >= anim.samplers.size())
                Fail(where + ".sampler", "expected a sampler index, got " + std::to_string(channel.sampler));
            const tinygltf::AnimationSampler& sampler = anim.samplers[static_cast<size_t>(channel.sampler)];
            const std::string samplerWhere =
                animWhere + ": samplers[" + std::to_string(channel.sampler) + "]";
            // LINEAR is the glTF default, so an empty name means the same. CUBICSPLINE reaches the
            // failure below, which is why one value per key can be assumed from here on.
            if (sampler.interpolation == "LINEAR" || sampler.interpolation.empty())
                track.interpolation = Interpolation::Linear;
            else if (sampler.interpolation == "STEP")
                track.interpolation = Interpolation::Step;
            else
                Fail(samplerWhere + ".interpolation",
                     "expected LINEAR or STEP, got \"" + sampler.interpolation + "\"");
            // Times and values are separate accessors with their own counts, so the sizes are
            // compared before any key is read: 5 rotation keys need 20 floats.
            track.times = ReadFloats(sampler.input, 1, samplerWhere + ".input");
            std::vector<float> values = ReadFloats(sampler.output, components, samplerWhere + ".output");
            if (track.times.empty()) Fail(samplerWhere + ".input", "expected at least one key time");
            if (values.size() != track.times.size() * static_cast<size_t>(components))
                Fail(samplerWhere + ".output", "expected one value per key time (" +
                                                   std::to_string(track.times.size()) + "), got " +
                                                   std::to_string(values.size() / components));
            // Equal neighbouring times pass, and the first key may lie later than 0. The finite
            // test is needed because NaN would slip through both comparisons.
            for (size_t k = 0; k < track.times.size(); ++k) {
                if (!std::isfinite(track.times[k]) || track.times[k] < 0.0f ||
                    (k > 0 && track.times[k] < track.times[k - 1]))
                    Fail(samplerWhere + ".input", "expected ascending key times from 0 on");
            }
            track.values.reserve(track.times.size());
            for (size_t k = 0; k < track.times.size(); ++k) {
                const float* v = values.data() + k * static_cast<size_t>(components);
                glm::vec4 value(v[0], v[1], v[2], components == 4 ? v[3] : 0.0f);
                // Rounding in the stored floats or normalised integers can leave a quaternion
                // slightly off unit length, so each key is normalised once on loading.
                if (track.property == TrackProperty::Rotation)
                    value = FromQuat(glm::normalize(ToQuat(value)));
                track.values.push_back(value);
            }
            clip->tracks.push_back(std::move(track));
        }
        // ReadEvents checks event times against clip.duration, which this function does not set
        // itself, so Finish has to run after the tracks are in place and before the events are
        // read. It runs again afterwards because the events were added since.
        clip->Finish();
        ReadEvents(anim.extras, *clip, animWhere);
        clip->Finish();
        return clip;
    }

    // Appends the events from the animation's extras. Extras are free-form, so having none, or
    // none called "events", just means no events; once the list exists, a malformed entry fails
    // the load.
    void ReadEvents(const tinygltf::Value& extras, AnimationClip& clip, const std::string& where) const {
        if (!extras.IsObject() || !extras.Has("events")) return;
        const tinygltf::Value& events = extras.Get("events");
        if (!events.IsArray()) Fail(where + ": extras.events", "expected an array of {time, function}");
        for (int i = 0; i < static_cast<int>(events.ArrayLen()); ++i) {
            const tinygltf::Value& e = events.Get(i);
            const std::string at = where + ": extras.events[" + std::to_string(i) + "]";
            if (!e.IsObject() || !e.Has("time") || !e.Has("function"))
                Fail(at, "expected an object with \"time\" and \"function\"");
            const tinygltf::Value& time = e.Get("time");
            const tinygltf::Value& function = e.Get("function");
            if (!time.IsNumber()) Fail(at + ".time", "expected a number of seconds");
            if (!function.IsString() || function.Get<std::string>().empty())
                Fail(at + ".function", "expected the name of an operation");
            // In a clip of 1 s, a time of 1.0005 passes and is pulled back to 1 below, while 1.002
            // fails.
            float t = static_cast<float>(time.GetNumberAsDouble());
            // A little slack for times written with fewer decimals than the last key.
            if (!std::isfinite(t) || t < 0.0f || t > clip.duration + 1e-3f)
                Fail(at + ".time",
                     "expected a time within the clip (0 to " + std::to_string(clip.duration) + ")");
            clip.events.push_back({std::min(t, clip.duration), function.Get<std::string>()});
        }
    }

    const tinygltf::Model& model;
    std::string file;
};

} // namespace

// If several clips share a name, the first in the list is returned.
std::shared_ptr<const AnimationClip> GltfAnimationSet::FindClip(std::string_view name) const {
    for (const auto& clip : clips)
        if (clip->name == name) return clip;
    return nullptr;
}

std::shared_ptr<const GltfAnimationSet> LoadGltfAnimations(const std::filesystem::path& file,
                                                           std::string* error) {
    if (std::shared_ptr<const CompactModel> compact = ReadCompactModelBeside(file)) {
        // The set is copied so that its file can name the requested path without changing the
        // shared compact model. The clips are held by shared pointers, so their keys are not
        // duplicated. On this path error is left as it was.
        auto set = std::make_shared<GltfAnimationSet>(compact->animations);
        set->file = file.string();
        return set;
    }
    return LoadAnimationsFromGltf(file, error);
}

std::shared_ptr<const GltfAnimationSet> LoadAnimationsFromGltf(const std::filesystem::path& file,
                                                               std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<const GltfAnimationSet> {
        if (error) *error = why;
        return nullptr;
    };
    // The error_code overload reports a failed lookup as false instead of throwing, so that case
    // also ends in the message here.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return fail(file.string() + ": no such file");
    std::string err;
    std::shared_ptr<const tinygltf::Model> model = ReadGltfModel(file, err);
    if (!model) return fail(err);
    try {
        // The local shared pointer keeps the model alive until Read returns, as the Reader's
        // reference needs. Only ContentError becomes a null result; other exceptions, such as a
        // failed allocation, pass on to the caller.
        return Reader(*model, file.string()).Read();
    } catch (const ContentError& e) {
        return fail(e.what());
    }
}

} // namespace engine
