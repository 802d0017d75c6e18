/*
 * Keeps a parsed glTF model and its animations in one binary file beside the source, and reads it
 * back while the two still match. WriteCompactModel loads the glTF, fingerprints its source files
 * and encodes the result; ReadCompactModelBeside parses such a file, compares the fingerprints and
 * gives null when it cannot be used. The layout exists as the order of calls alone, so each write
 * function and its read function must be changed together, along with kVersion. Read errors travel
 * as ByteReader::Failure and are caught in ParseCompactModel and CompactModelIsCurrent.
 */
#include "platform/resources/CompactModel.h"

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "platform/Log.h"
#include "platform/RegularFile.h"
#include "platform/resources/GltfFile.h"

#include <tiny_gltf.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

// "HNDMODEL", then the version. A change of layout raises the version, which makes every older
// file outdated (read from the glTF, with a log line) until it is written again.
constexpr char kMagic[8] = {'H', 'N', 'D', 'M', 'O', 'D', 'E', 'L'};
constexpr std::uint32_t kVersion = 2;

// The 64-bit finaliser of MurmurHash3. Each step can be undone, so different inputs give different
// outputs, while a change of one bit spreads over the whole word.
std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

// A 64-bit hash of bytes, eight at a time, fed in pieces: enough to tell a damaged or changed
// file, not a defence against one made to collide (a file in the assets folder is trusted that
// far).
class Hasher {
public:
    void Add(std::string_view bytes) {
        // The result does not depend on how the bytes are split over calls, which DigestSourceFile
        // needs because read() may return pieces of any size. With 3 bytes pending, adding 50 more
        // uses 5 to complete the first word, 24 for three words up to a multiple of four, then 16
        // for two more words, and leaves 5 pending.
        size_t i = 0;
        while (i < bytes.size() && filled != 0) Add(bytes[i++]);
        // Four words at a time into four lanes: their multiplications do not wait for each other.
        while (words % 4 != 0 && i + 8 <= bytes.size()) {
            Word(Load(bytes.data() + i));
            i += 8;
        }
        // Whenever 32 bytes are left here, words is a multiple of four, so lane k gets the word
        // that Word() would have given it.
        for (; i + 32 <= bytes.size(); i += 32) {
            for (int k = 0; k < 4; ++k) lanes[k] = Step(lanes[k], Load(bytes.data() + i + 8 * k));
            words += 4;
        }
        for (; i + 8 <= bytes.size(); i += 8) Word(Load(bytes.data() + i));
        while (i < bytes.size()) Add(bytes[i++]);
    }
    void Add(char c) {
        // The first byte goes lowest, the order Load gives on a little-endian machine. Without the
        // cast to unsigned char, a negative char would be sign-extended and overwrite the bytes
        // above it.
        pending |= static_cast<std::uint64_t>(static_cast<unsigned char>(c)) << (8 * filled);
        if (++filled == 8) {
            Word(pending);
            pending = 0;
            filled = 0;
        }
    }
    // Mixing in the length tells inputs apart that differ only in trailing zero bytes: "a" alone
    // and "a" followed by a zero byte leave the same pending value, but lengths 1 and 2. The state
    // is left as it was.
    std::uint64_t Finish() const {
        const std::uint64_t length = words * 8 + static_cast<std::uint64_t>(filled);
        std::uint64_t h = pending ^ (length * 0x9e3779b97f4a7c15ull);
        for (std::uint64_t lane : lanes) h = Mix(h ^ lane);
        return h;
    }

private:
    static std::uint64_t Load(const char* p) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        return word;
    }
    static std::uint64_t Step(std::uint64_t lane, std::uint64_t word) {
        // A multiplication carries differences upwards only; the shift afterwards brings high bits
        // back down to the low ones.
        lane = (lane ^ word) * 0x100000001b3ull;
        return lane ^ (lane >> 29);
    }
    void Word(std::uint64_t word) {
        // The count before the increment picks the lane: word 5 goes to lane 1.
        lanes[words % 4] = Step(lanes[words % 4], word);
        ++words;
    }
    // Different seeds keep the lanes apart from the start. These seeds, like the multipliers and
    // shifts, are part of the file format: changing one invalidates the checksums and digests in
    // files already written.
    std::uint64_t lanes[4] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull, 0x9e3779b97f4a7c15ull,
                              0x7f4a7c159e3779b9ull};
    std::uint64_t pending = 0, words = 0;
    int filled = 0;
};

std::uint64_t Hash(std::string_view bytes) {
    Hasher hasher;
    hasher.Add(bytes);
    return hasher.Finish();
}

// The floats a track's value has: xyz for positions and scales, xyzw for rotations, x for floats.
int ComponentsOf(TrackProperty property) {
    // The writer and the reader both size a track's values by this, so it is part of the layout:
    // five rotation keys take 20 floats, five position keys 15.
    switch (property) {
    case TrackProperty::Rotation: return 4;
    case TrackProperty::Float: return 1;
    default: return 3;
    }
}

// --- writing ------------------------------------------------------------------------------

// A quaternion as x, y, z, w (glm keeps w first or last, by its configuration).
void PutQuat(ByteWriter& w, const glm::quat& q) { w.Put(glm::vec4(q.x, q.y, q.z, q.w)); }

// ReadModel takes the fields back in exactly this order. Indices are written as 32-bit integers,
// so the layout does not hang on the size of int.
void WriteModel(ByteWriter& w, const ModelAsset& model) {
    w.Count(model.nodes.size());
    for (const ModelNode& n : model.nodes) {
        w.Text(n.name);
        w.Put<std::int32_t>(n.parent);
        w.Put(n.position);
        PutQuat(w, n.rotation);
        w.Put(n.scale);
        w.Put<std::int32_t>(n.mesh);
    }
    w.Count(model.meshes.size());
    for (const ModelMesh& mesh : model.meshes) {
        w.Text(mesh.name);
        w.Count(mesh.primitives.size());
        for (const MeshPrimitive& p : mesh.primitives) {
            w.Put<std::int32_t>(p.colorSlot);
            w.Put(p.baseColor);
            w.Array(p.positions);
            w.Array(p.normals);
            w.Array(p.indices);
        }
    }
    w.Put(model.boundsMin);
    w.Put(model.boundsMax);
}

// Mirrored by ReadAnimations. Each clip stores its distinct lists of key times first and then its
// tracks, which name a list by its index.
void WriteAnimations(ByteWriter& w, const GltfAnimationSet& set) {
    w.Count(set.nodes.size());
    for (const GltfNodeInfo& n : set.nodes) {
        w.Text(n.name);
        w.Put<std::int32_t>(n.parent);
        w.Put(n.position);
        PutQuat(w, n.rotation);
        w.Put(n.scale);
    }
    w.Count(set.clips.size());
    for (const auto& clip : set.clips) {
        w.Text(clip->name);
        w.Put(clip->duration);
        // The tracks of a clip mostly share their key times (a glTF sampler's input serves every
        // channel keyed alike): each distinct list is stored once.
        std::vector<const std::vector<float>*> keyTimes;
        // Holds for each track the index of its list in keyTimes. Lists are compared by content:
        // tracks with times A, B and A store two lists and the indices 0, 1 and 0. The pointers in
        // keyTimes stay valid because the clip is not changed meanwhile.
        std::vector<std::uint32_t> keyTimesOf;
        for (const NodeTrack& t : clip->tracks) {
            size_t k = 0;
            while (k < keyTimes.size() && *keyTimes[k] != t.times) ++k;
            if (k == keyTimes.size()) keyTimes.push_back(&t.times);
            keyTimesOf.push_back(static_cast<std::uint32_t>(k));
        }
        w.Count(keyTimes.size());
        for (const std::vector<float>* times : keyTimes) w.Array(*times);
        w.Count(clip->tracks.size());
        for (size_t i = 0; i < clip->tracks.size(); ++i) {
            const NodeTrack& t = clip->tracks[i];
            w.Text(t.node);
            // Written as single bytes; the reader checks their range before turning them back into
            // enum values, so renumbering either enum changes the format.
            w.Put(static_cast<std::uint8_t>(t.property));
            w.Put(static_cast<std::uint8_t>(t.interpolation));
            w.Text(t.floatName);
            // The number of values is not stored: the reader derives it from the length of this
            // list, so a track must have exactly one value per key time.
            w.Put(keyTimesOf[i]);
            // Only the components the property has: a position is three floats, not four.
            const int components = ComponentsOf(t.property);
            for (const glm::vec4& v : t.values)
                for (int c = 0; c < components; ++c) w.Put(v[c]);
        }
        w.Count(clip->events.size());
        for (const AnimationEvent& e : clip->events) {
            w.Put(e.time);
            w.Text(e.function);
        }
    }
}

// --- reading ------------------------------------------------------------------------------

glm::quat GetQuat(ByteReader& r, const char* name) {
    // v holds x, y, z, w as PutQuat wrote them; the constructor is given w first.
    const glm::vec4 v = r.Get<glm::vec4>(name);
    return glm::quat(v.w, v.x, v.y, v.z);
}

// Fills the model in the order of WriteModel. Parents, mesh numbers and vertex indices are checked
// here, so that code using the finished model can index with them directly. A failed check leaves
// the function by exception, with the model half filled.
void ReadModel(ByteReader& r, ModelAsset& model) {
    const size_t nodes = r.Count("nodes", 1);
    model.nodes.resize(nodes);
    for (size_t i = 0; i < nodes; ++i) {
        ByteReader::Field f(r, "nodes", static_cast<int>(i));
        ModelNode& n = model.nodes[i];
        n.name = r.Text("name");
        n.parent = r.Get<std::int32_t>("parent");
        // Parents come before their children: the instancing walks the list once.
        if (n.parent < -1 || n.parent >= static_cast<int>(i)) {
            // Node 0 can only have -1, and node 3 can name 0, 1 or 2. As a parent's index is below
            // its child's, no cycle can arise.
            ByteReader::Field p(r, "parent");
            r.Fail("expected -1 or the index of an earlier node, got " + std::to_string(n.parent));
        }
        n.position = r.Get<glm::vec3>("position");
        n.rotation = GetQuat(r, "rotation");
        n.scale = r.Get<glm::vec3>("scale");
        n.mesh = r.Get<std::int32_t>("mesh");
    }
    const size_t meshes = r.Count("meshes", 1);
    model.meshes.resize(meshes);
    // A second pass, because the number of meshes is stored after the nodes and is not known while
    // they are read.
    for (size_t i = 0; i < nodes; ++i)
        if (model.nodes[i].mesh < -1 || model.nodes[i].mesh >= static_cast<int>(meshes)) {
            ByteReader::Field f(r, "nodes", static_cast<int>(i));
            ByteReader::Field m(r, "mesh");
            r.Fail("expected -1 or a mesh index below " + std::to_string(meshes) + ", got " +
                   std::to_string(model.nodes[i].mesh));
        }
    for (size_t m = 0; m < meshes; ++m) {
        ByteReader::Field f(r, "meshes", static_cast<int>(m));
        ModelMesh& mesh = model.meshes[m];
        mesh.name = r.Text("name");
        mesh.primitives.resize(r.Count("primitives", 1));
        for (size_t p = 0; p < mesh.primitives.size(); ++p) {
            ByteReader::Field fp(r, "primitives", static_cast<int>(p));
            MeshPrimitive& part = mesh.primitives[p];
            part.colorSlot = r.Get<std::int32_t>("colorSlot");
            if (part.colorSlot < 1 || part.colorSlot > 9) {
                ByteReader::Field c(r, "colorSlot");
                r.Fail("expected a slot from 1 to 9, got " + std::to_string(part.colorSlot));
            }
            part.baseColor = r.Get<glm::vec4>("baseColor");
            part.positions = r.Array<glm::vec3>("positions");
            part.normals = r.Array<glm::vec3>("normals");
            // With equal lengths, the test of the indices against the positions below covers the
            // normals too.
            if (part.normals.size() != part.positions.size()) {
                ByteReader::Field n(r, "normals");
                r.Fail("expected one normal per position");
            }
            part.indices = r.Array<std::uint32_t>("indices");
            ByteReader::Field ix(r, "indices");
            // An empty list passes: 0 is a multiple of 3, and the loop below then has nothing to
            // check.
            if (part.indices.size() % 3 != 0) r.Fail("expected whole triangles");
            for (std::uint32_t index : part.indices)
                if (index >= part.positions.size())
                    r.Fail("index " + std::to_string(index) + " is past the last vertex");
        }
    }
    model.boundsMin = r.Get<glm::vec3>("boundsMin");
    model.boundsMax = r.Get<glm::vec3>("boundsMax");
}

// Fills the set in the order of WriteAnimations. A clip is appended once it has been read
// completely.
void ReadAnimations(ByteReader& r, GltfAnimationSet& set) {
    const size_t nodes = r.Count("animationNodes", 1);
    set.nodes.resize(nodes);
    for (size_t i = 0; i < nodes; ++i) {
        ByteReader::Field f(r, "animationNodes", static_cast<int>(i));
        GltfNodeInfo& n = set.nodes[i];
        n.name = r.Text("name");
        n.parent = r.Get<std::int32_t>("parent");
        // Unlike in ReadModel, a parent may come after its child here, so the bound is the number
        // of nodes and not the node's own index.
        if (n.parent < -1 || n.parent >= static_cast<int>(nodes)) {
            ByteReader::Field p(r, "parent");
            r.Fail("expected -1 or a node index, got " + std::to_string(n.parent));
        }
        n.position = r.Get<glm::vec3>("position");
        n.rotation = GetQuat(r, "rotation");
        n.scale = r.Get<glm::vec3>("scale");
    }
    const size_t clips = r.Count("clips", 1);
    set.clips.reserve(clips);
    for (size_t c = 0; c < clips; ++c) {
        ByteReader::Field f(r, "clips", static_cast<int>(c));
        auto clip = std::make_shared<AnimationClip>();
        clip->name = r.Text("name");
        clip->duration = r.Get<float>("duration");
        // The clip's distinct key lists, needed before the tracks that refer to them by index.
        std::vector<std::vector<float>> keyTimes(r.Count("keyTimes", 1));
        for (size_t k = 0; k < keyTimes.size(); ++k) {
            ByteReader::Field fk(r, "keyTimes", static_cast<int>(k));
            keyTimes[k] = r.Array<float>("times");
            // Sampling searches the times and reads the value of each key.
            if (keyTimes[k].empty()) r.Fail("expected at least one key");
            // Equal neighbours are allowed: 0, 0.5, 0.5, 1 passes, while 0, 0.5, 0.4 fails. The
            // isfinite test also catches NaN, which would slip through the comparisons because
            // they are false for it.
            for (size_t i = 0; i < keyTimes[k].size(); ++i)
                if (!std::isfinite(keyTimes[k][i]) || keyTimes[k][i] < 0.0f ||
                    (i > 0 && keyTimes[k][i] < keyTimes[k][i - 1]))
                    r.Fail("expected ascending key times from 0 on");
        }
        clip->tracks.resize(r.Count("tracks", 1));
        for (size_t t = 0; t < clip->tracks.size(); ++t) {
            ByteReader::Field ft(r, "tracks", static_cast<int>(t));
            NodeTrack& track = clip->tracks[t];
            track.node = r.Text("node");
            // Kept as raw bytes until both have been compared with the highest enum value, so that
            // no undefined enumerator reaches a switch such as the one in ComponentsOf.
            const auto property = r.Get<std::uint8_t>("property");
            const auto interpolation = r.Get<std::uint8_t>("interpolation");
            if (property > static_cast<std::uint8_t>(TrackProperty::Float)) {
                ByteReader::Field p(r, "property");
                r.Fail("expected 0 to 3, got " + std::to_string(property));
            }
            if (interpolation > static_cast<std::uint8_t>(Interpolation::Step)) {
                ByteReader::Field i(r, "interpolation");
                r.Fail("expected 0 or 1, got " + std::to_string(interpolation));
            }
            track.property = static_cast<TrackProperty>(property);
            track.interpolation = static_cast<Interpolation>(interpolation);
            track.floatName = r.Text("floatName");
            const auto times = r.Get<std::uint32_t>("keyTimes");
            // The index comes from the file, so it is tested before it is used on keyTimes.
            if (times >= keyTimes.size()) {
                ByteReader::Field ti(r, "keyTimes");
                r.Fail("expected an index below " + std::to_string(keyTimes.size()) + ", got " + std::to_string(times));
            }
            // Each track gets its own copy of the list, although the file stores a shared list
            // once.
            track.times = keyTimes[times];
            {
                ByteReader::Field v(r, "values");
                const int components = ComponentsOf(track.property);
                // The floats lie packed in the file: three position keys are nine floats, and key
                // 1 starts at values[3]. Components that the property does not have stay 0 in the
                // vec4.
                std::vector<float> values(track.times.size() * static_cast<size_t>(components));
                r.Take(values.data(), values.size() * sizeof(float));
                track.values.resize(track.times.size(), glm::vec4(0.0f));
                for (size_t k = 0; k < track.values.size(); ++k)
                    for (int c = 0; c < components; ++c)
                        track.values[k][c] = values[k * static_cast<size_t>(components) + static_cast<size_t>(c)];
            }
        }
        clip->events.resize(r.Count("events", 1));
        for (size_t e = 0; e < clip->events.size(); ++e) {
            ByteReader::Field fe(r, "events", static_cast<int>(e));
            clip->events[e].time = r.Get<float>("time");
            clip->events[e].function = r.Text("function");
        }
        set.clips.push_back(std::move(clip));
    }
}

using Source = CompactModelSource;

// These names are joined to the folder of the glTF, so a separator or ".." would lead out of it:
// "mesh.bin" passes, "../mesh.bin" does not. Both kinds of slash are refused whatever the platform
// uses.
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

// An exact comparison: ".glb" is treated as plain bytes, and so is ".GLTF".
bool IsJsonText(const std::string& name) {
    return std::filesystem::path(name).extension() == ".gltf";
}

// The header: magic, version, the sources. Throws a Failure.
std::vector<Source> ReadHeader(ByteReader& r) {
    {
        ByteReader::Field f(r, "header");
        char magic[sizeof kMagic];
        // kMagic has no terminating zero, so it is read and compared by its size and not as a
        // string.
        for (char& c : magic) c = static_cast<char>(r.Get<std::uint8_t>("magic"));
        if (std::memcmp(magic, kMagic, sizeof kMagic) != 0) r.Fail("expected a compact model (\"HNDMODEL\")");
        // Checked before the sources are read, because the layout of what follows belongs to the
        // version.
        const auto version = r.Get<std::uint32_t>("version");
        ByteReader::Field v(r, "version");
        if (version != kVersion)
            r.Fail("expected version " + std::to_string(kVersion) + ", got " + std::to_string(version));
    }
    std::vector<Source> sources(r.Count("sources", 1));
    for (size_t i = 0; i < sources.size(); ++i) {
        ByteReader::Field f(r, "sources", static_cast<int>(i));
        sources[i].name = r.Text("name");
        if (!IsPlainName(sources[i].name)) {
            ByteReader::Field n(r, "name");
            r.Fail("expected the name of a file beside the model");
        }
        sources[i].size = r.Get<std::uint64_t>("size");
        sources[i].digest = r.Get<std::uint64_t>("digest");
        sources[i].tokens = r.Get<std::uint64_t>("tokens");
    }
    // CompactModelIsCurrent takes front() without a test of its own and relies on this one.
    if (sources.empty() || !IsJsonText(sources.front().name)) {
        ByteReader::Field f(r, "sources");
        r.Fail("expected the .gltf file first");
    }
    return sources;
}

// The checksum over every byte before it closes the file.
bool ChecksumHolds(std::string_view bytes) {
    // Without this test, the subtraction below would wrap round for input shorter than the
    // checksum.
    if (bytes.size() < sizeof(std::uint64_t)) return false;
    std::uint64_t stored;
    std::memcpy(&stored, bytes.data() + bytes.size() - sizeof stored, sizeof stored);
    return stored == Hash(bytes.substr(0, bytes.size() - sizeof stored));
}

} // namespace

// Fingerprints a file as it stands or, for JsonTokens, without the white space outside strings: {
// "a b" : 1 } is hashed as {"a b":1}, so a change of indentation leaves the digest alone. size
// counts the bytes read, including the skipped ones. On false, why holds the reason and size and
// digest must not be used.
bool DigestSourceFile(const std::filesystem::path& file, DigestKind kind, std::uint64_t& size,
                      std::uint64_t& digest, std::string& why) {
    // In pieces through one small buffer: the file is never held whole, and nothing large is
    // allocated (each would be fresh pages from the kernel).
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = file.string() + ": " + (errno == ENOENT ? std::string("not found") : std::strerror(errno));
        return false;
    }
    struct stat info {};
    // Directories, pipes and devices are turned away here. O_NONBLOCK in the open above matters
    // for this: without it, opening a pipe that has no writer would wait before the test is
    // reached.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!ok) why = file.string() + ": not a regular file";
    // No model file is larger (the glTF readers refuse one); a huge one is not read through.
    if (ok && static_cast<unsigned long long>(info.st_size) > kMaxModelFileBytes) {
        why = file.string() + ": larger than " + std::to_string(kMaxModelFileBytes) + " bytes";
        ok = false;
    }
    Hasher hasher;
    // Lives outside the read loop because a JSON string may begin in one piece and end in the
    // next.
    JsonStringState strings;
    std::vector<char> buffer(64u << 10);
    size = 0;
    while (ok) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A signal interrupted the read before any data arrived, so it is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = file.string() + ": " + std::strerror(errno);
            ok = false;
            break;
        }
        if (n == 0) break;
        size += static_cast<std::uint64_t>(n);
        if (size > kMaxModelFileBytes) { // it grew meanwhile
            why = file.string() + ": larger than " + std::to_string(kMaxModelFileBytes) + " bytes";
            ok = false;
            break;
        }
        if (kind == DigestKind::Bytes) {
            hasher.Add(std::string_view(buffer.data(), static_cast<size_t>(n)));
            continue;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[static_cast<size_t>(i)];
            // Outside(c) stands first so that it is called for each character; behind the white
            // space tests it would miss most of the text and lose track of where strings begin and
            // end.
            if (!strings.Outside(c) || (c != ' ' && c != '\n' && c != '\r' && c != '\t')) hasher.Add(c);
        }
    }
    ::close(fd);
    digest = hasher.Finish();
    return ok;
}

// Swaps the extension only, so two models in one folder that differ just in extension share this
// path. CompactModelIsCurrent compares the recorded source name for that reason.
std::filesystem::path CompactModelPathFor(const std::filesystem::path& gltf) {
    std::filesystem::path path = gltf;
    path.replace_extension(kCompactModelExtension);
    return path;
}

// Returns the encoded bytes and leaves storing them to the caller; an empty string means failure,
// with the reason in error.
std::string WriteCompactModel(const std::filesystem::path& gltf, std::string& error) {
    GltfParseScope parses; // the three readers below share one parse
    std::shared_ptr<const tinygltf::Model> parsed = ReadGltfModel(gltf, error);
    if (!parsed) return {};
    // The glTF has to be the first name, since ReadHeader demands it. The external buffer files
    // follow.
    std::vector<std::string> names = {gltf.filename().string()};
    for (const tinygltf::Buffer& buffer : parsed->buffers) {
        // Buffers without a URI and "data:" URIs lie inside the glTF itself, so its own digest
        // covers them. rfind with position 0 tests whether the text starts with the prefix.
        if (buffer.uri.empty() || buffer.uri.rfind("data:", 0) == 0) continue;
        if (!IsPlainName(buffer.uri)) {
            error = gltf.string() + ": buffers: the buffer '" + buffer.uri +
                    "' is not a file beside the model; no compact form is written for it";
            return {};
        }
        names.push_back(buffer.uri);
    }
    std::shared_ptr<const ModelAsset> model = ModelAsset::LoadGltf(gltf.string(), "", &error);
    if (!model) return {};
    std::shared_ptr<const GltfAnimationSet> animations = LoadAnimationsFromGltf(gltf, &error);
    if (!animations) return {};
    // Copies, because the loaded objects are const and shared; the paths are cleared in the
    // copies.
    CompactModel compact{*model, *animations};
    compact.model.path.clear();
    compact.model.file.clear();
    compact.animations.file.clear();

    std::vector<Source> sources;
    for (const std::string& name : names) {
        const std::filesystem::path file = gltf.parent_path() / name;
        Source source{name};
        // Takes the size reported by the second pass, which is not needed. For a source that is
        // not JSON that pass digests the bytes again, so tokens equals digest there.
        std::uint64_t size = 0;
        if (!DigestSourceFile(file, DigestKind::Bytes, source.size, source.digest, error) ||
            !DigestSourceFile(file, IsJsonText(name) ? DigestKind::JsonTokens : DigestKind::Bytes, size,
                              source.tokens, error))
            return {};
        sources.push_back(source);
    }
    return EncodeCompactModel(compact, sources);
}

// Puts together the header that ReadHeader expects, the model, the animations and the checksum. It
// does not check the sources: an empty list, or one without the .gltf in front, gives bytes that
// ReadHeader refuses.
std::string EncodeCompactModel(const CompactModel& compact, const std::vector<CompactModelSource>& sources) {
    ByteWriter w;
    for (char c : kMagic) w.Put(static_cast<std::uint8_t>(c));
    w.Put(kVersion);
    w.Count(sources.size());
    for (const Source& source : sources) {
        w.Text(source.name);
        w.Put(source.size);
        w.Put(source.digest);
        w.Put(source.tokens);
    }
    WriteModel(w, compact.model);
    WriteAnimations(w, compact.animations);
    // The hash is computed before Put appends it, so it covers all bytes but its own eight, the
    // range ChecksumHolds tests.
    w.Put(Hash(w.Bytes()));
    return w.Take();
}

std::shared_ptr<const CompactModel> ParseCompactModel(std::string_view bytes, const std::string& file,
                                                      std::string& error) {
    ByteReader r(bytes, file);
    try {
        // The header comes before the checksum so that a file of another version is reported as
        // that and not as damaged. The sources returned are not needed here.
        ReadHeader(r);
        // Works on the whole input, whatever the reader's position, and runs before the body is
        // decoded.
        if (!ChecksumHolds(bytes)) r.Fail("the bytes do not match the checksum at the end (a damaged file)");
        auto compact = std::make_shared<CompactModel>();
        ReadModel(r, compact->model);
        ReadAnimations(r, compact->animations);
        // Exactly eight bytes must remain. Any other number means that the body was read with a
        // different layout from the one it was written with.
        if (r.Left() != sizeof(std::uint64_t)) r.Fail("expected the checksum right after the clips");
        return compact;
    } catch (const ByteReader::Failure& failure) {
        error = failure.what();
        return nullptr;
    }
}

// Compares each recorded source with the file now on disk and stops at the first difference, with
// the reason in why. It reads the header alone and does not test the checksum;
// ReadCompactModelBeside calls it after a successful parse.
bool CompactModelIsCurrent(std::string_view bytes, const std::filesystem::path& gltf, std::string& why) {
    std::vector<Source> sources;
    const std::string file = CompactModelPathFor(gltf).string(); // outlives the reader
    ByteReader r(bytes, file);
    try {
        sources = ReadHeader(r);
    } catch (const ByteReader::Failure& failure) {
        why = failure.what();
        return false;
    }
    // Catches a compact file made from another model whose name differs only in its extension.
    if (sources.front().name != gltf.filename().string()) {
        why = "it was made from " + sources.front().name;
        return false;
    }
    for (const Source& source : sources) {
        const std::filesystem::path file = gltf.parent_path() / source.name;
        std::uint64_t size = 0, digest = 0;
        // The bytes as they were first (the source tree's files), then, for a glTF whose size
        // differs or whose bytes do not match, its tokens (an install's glTF without its
        // indentation).
        std::error_code ec;
        const std::uintmax_t actualSize = std::filesystem::file_size(file, ec);
        if (ec) {
            why = file.string() + ": " + (ec == std::errc::no_such_file_or_directory ? "not found" : ec.message());
            return false;
        }
        const bool sameSize = actualSize == source.size;
        // A differing size settles the matter for a binary buffer without reading it: both digests
        // are skipped and it is reported as changed.
        if (sameSize) {
            if (!DigestSourceFile(file, DigestKind::Bytes, size, digest, why)) return false;
            // The size is compared again, as the file may have changed between file_size and the
            // read.
            if (size == source.size && digest == source.digest) continue;
        }
        if (IsJsonText(source.name)) {
            if (!DigestSourceFile(file, DigestKind::JsonTokens, size, digest, why)) return false;
            // Sizes are not compared here, since white space may differ while the tokens are the
            // same.
            if (digest == source.tokens) continue;
        }
        why = file.string() + " changed since it was made";
        return false;
    }
    return true;
}

// Gives the compact form, or null when the caller has to read the glTF. The work is passed as a
// function to ReadCompactModelShared. A missing file gives null without a log line; an unreadable,
// damaged or outdated one is logged with its reason.
std::shared_ptr<const CompactModel> ReadCompactModelBeside(const std::filesystem::path& gltf) {
    const std::filesystem::path file = CompactModelPathFor(gltf);
    return ReadCompactModelShared(file, [&]() -> std::shared_ptr<const CompactModel> {
        RegularFileRead read = ReadRegularFile(file, kMaxModelFileBytes);
        if (read.status == RegularFileRead::Status::Missing) return nullptr;
        std::string why;
        std::shared_ptr<const CompactModel> compact;
        if (!read.Ok()) {
            why = file.string() + ": cannot read the file: " + read.reason;
        } else {
            compact = ParseCompactModel(read.bytes, file.string(), why);
            // Reached only after a successful parse, so why is still free to take the reason for
            // being outdated, which the next line extends for the log.
            if (compact && !CompactModelIsCurrent(read.bytes, gltf, why)) {
                why = file.string() + " is outdated: " + why;
                compact = nullptr;
            }
        }
        if (!compact) Log::Write("Compact model not used: " + why + "; reading " + gltf.string() + " instead");
        return compact;
    });
}

} // namespace engine
