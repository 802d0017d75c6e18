// Headless cost of a frame of the game, next to its floor: a bare Bullet world holding the
// same bodies, stepped the same way.
//
//   --templates 1-10      each level template, played with the bot's winning taps from its
//                         set-up to its end;
//   --generated 10,100,1000
//                         generated levels with N heroes and N patrolling enemies (and N coins),
//                         a 300-frame stretch after the first tap, to see how the cost grows;
//   --setup 1-10          the time from the level scene's loaded notification to a playable
//                         level (the end of the frame in which the level controller set it up),
//                         next to parsing the JSON of the level scene, the template and every
//                         template it nests (read beforehand): the floor of any set-up; and the
//                         first of these set-ups in the process (nothing read or cached before:
//                         run it with one level for that figure to mean the first in a process);
//   --check               `handoff --check-levels` (validation and the bot's searches of all ten
//                         templates), next to ten `handoff --headless` replays of each template's
//                         winning taps, both as processes of the game binary beside this build's
//                         bench/ folder.
//
// Each exits with 1 when it cannot play its level: the winning taps do not win, a set-up leaves
// no heroes, a generated level does not start or loses its ball, the level check fails.
//
// For each level the game's frames are timed one by one (the world's step on the 1/60 s
// virtual clock), then a bare Bullet world is built from the colliders and bodies that are
// live once the level is set up (the same shapes, sizes, poses, triggers as contact-free
// objects, kinematic bodies as kinematic) and stepped for as many frames with the engine's
// fixed 0.02 s step, its kinematic bodies moved a little every step as running heroes and
// patrolling enemies are. Every run gives a median and a 99th percentile per frame; the table
// shows the median of each over --runs runs (default 5), game and baseline alternating.
//
// Prints one line per level: "level <name> frames F bodies B game_median_us G game_p99_us P
// bullet_median_us M bullet_p99_us Q ratio R", R being G / M; "setup <n> median_us S parse_us J
// ratio R first_us F" and "check all median_ms C replay_ms P ratio R passed 1 replay_realtime T" for
// the other two, T being the game time the ten replays played over their wall time (process start
// included).
#include "ChildProcess.h"
#include "app/SceneList.h"
#include "game/BotSearch.h"
#include "game/HeadlessSession.h"
#include "game/LevelBot.h"
#include "game/LevelCheck.h"
#include "game/LevelController.h"
#include "platform/Log.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/resources/Resources.h"

#include <btBulletDynamicsCommon.h>
#include <nlohmann/json.hpp>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFixedStep = 0.02;

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t index =
        std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
    return values[index];
}

double Median(std::vector<double> values) {
    return Percentile(std::move(values), 0.5);
}

// --- the bare Bullet world ----------------------------------------------------------------

class BulletReplica {
public:
    // Copies every live collider of the world: one rigid body per engine body (a compound of
    // its colliders), one static object per collider without a body.
    explicit BulletReplica(engine::World& world) {
        dispatcher = std::make_unique<btCollisionDispatcher>(&configuration);
        physics =
            std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), &broadphase, &solver, &configuration);
        physics->setGravity(btVector3(0, -9.81f, 0));
        std::map<engine::Rigidbody*, std::vector<engine::Collider*>> byBody;
        std::vector<engine::Collider*> statics;
        world.ForEachObject(false, [&](engine::GameObject& object) {
            for (engine::Collider* c : object.GetComponents<engine::Collider>()) {
                if (!c->IsActiveAndEnabled()) continue;
                if (engine::Rigidbody* body = c->AttachedRigidbody())
                    byBody[body].push_back(c);
                else
                    statics.push_back(c);
            }
        });
        for (auto& [body, colliders] : byBody)
            AddBody(*body, colliders);
        for (engine::Collider* c : statics)
            AddStatic(*c);
    }
    ~BulletReplica() {
        for (int i = physics->getNumCollisionObjects() - 1; i >= 0; --i) {
            btCollisionObject* object = physics->getCollisionObjectArray()[i];
            physics->removeCollisionObject(object);
            delete object;
        }
    }

    int Bodies() const { return physics->getNumCollisionObjects(); }

    // One frame of 1/60 s: as many fixed steps as the accumulated time holds, as the engine does.
    void Frame() {
        accumulated += 1.0 / 60.0;
        while (accumulated >= kFixedStep) {
            accumulated -= kFixedStep;
            for (size_t i = 0; i < kinematic.size(); ++i) {
                // Along the course for the runners, across it for the patrols: a few units a second.
                btTransform pose = kinematic[i]->getWorldTransform();
                pose.setOrigin(pose.getOrigin() + btVector3(i % 2 ? 0.06f : 0.0f, 0, i % 2 ? 0.0f : 0.1f));
                kinematic[i]->getMotionState()->setWorldTransform(pose);
            }
            physics->stepSimulation(static_cast<btScalar>(kFixedStep), 0);
        }
    }

private:
    static btVector3 Bt(const glm::vec3& v) { return {v.x, v.y, v.z}; }

    btCollisionShape* MakeShape(const engine::Collider& c) {
        const engine::ColliderShape shape = c.Shape();
        const glm::vec3 scale = glm::abs(c.GetTransform().LossyScale());
        btCollisionShape* made = nullptr;
        switch (shape.kind) {
        case engine::ColliderShape::Kind::Box:
            made = new btBoxShape(Bt(shape.size * scale * 0.5f));
            break;
        case engine::ColliderShape::Kind::Sphere:
            made = new btSphereShape(shape.radius * std::max({scale.x, scale.y, scale.z}));
            break;
        case engine::ColliderShape::Kind::Capsule: {
            const float radius = shape.radius * std::max(scale.x, scale.z);
            const float cylinder = std::max(0.0f, shape.height * scale.y - 2.0f * radius);
            made =
                shape.direction == 0   ? static_cast<btCollisionShape*>(new btCapsuleShapeX(radius, cylinder))
                : shape.direction == 2 ? static_cast<btCollisionShape*>(new btCapsuleShapeZ(radius, cylinder))
                                       : static_cast<btCollisionShape*>(new btCapsuleShape(radius, cylinder));
            break;
        }
        }
        shapes.emplace_back(made);
        return made;
    }

    static btTransform Pose(const engine::Transform& t, const glm::vec3& offset = glm::vec3(0.0f)) {
        const glm::vec3 p = t.Position() + t.Rotation() * (offset * t.LossyScale());
        const glm::quat q = t.Rotation();
        return btTransform(btQuaternion(q.x, q.y, q.z, q.w), Bt(p));
    }

    void AddBody(engine::Rigidbody& body, const std::vector<engine::Collider*>& colliders) {
        auto* compound = new btCompoundShape();
        shapes.emplace_back(compound);
        const btTransform bodyPose = Pose(body.GetTransform());
        bool trigger = true;
        for (engine::Collider* c : colliders) {
            const btTransform local = bodyPose.inverse() * Pose(c->GetTransform(), c->Center());
            compound->addChildShape(local, MakeShape(*c));
            trigger = trigger && c->IsTrigger();
        }
        const bool isKinematic = body.IsKinematic();
        const btScalar mass = isKinematic ? 0.0f : body.Mass();
        btVector3 inertia(0, 0, 0);
        if (mass > 0) compound->calculateLocalInertia(mass, inertia);
        auto* motion = new btDefaultMotionState(bodyPose);
        motions.emplace_back(motion);
        auto* rigid =
            new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(mass, motion, compound, inertia));
        if (isKinematic) {
            rigid->setCollisionFlags(rigid->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            rigid->setActivationState(DISABLE_DEACTIVATION);
            kinematic.push_back(rigid);
        }
        if (trigger)
            rigid->setCollisionFlags(rigid->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        physics->addRigidBody(rigid);
    }

    void AddStatic(engine::Collider& c) {
        auto* object = new btCollisionObject();
        object->setCollisionShape(MakeShape(c));
        object->setWorldTransform(Pose(c.GetTransform(), c.Center()));
        if (c.IsTrigger())
            object->setCollisionFlags(object->getCollisionFlags() |
                                      btCollisionObject::CF_NO_CONTACT_RESPONSE);
        physics->addCollisionObject(object);
    }

    btDefaultCollisionConfiguration configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<btDiscreteDynamicsWorld> physics;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btMotionState>> motions;
    std::vector<btRigidBody*> kinematic;
    double accumulated = 0.0;
};

// --- profiling one phase -------------------------------------------------------------------

// Under `perf record -D -1 --control fifo:CTL,ACK`, with HANDOFF_PERF_CONTROL=CTL,
// HANDOFF_PERF_ACK=ACK and HANDOFF_PERF_PHASE=setup or frames, perf samples only that phase of
// each measured level: the set-up and first frame, or the timed frames (never the Bullet
// baseline). Without them this does nothing.
class ProfiledPhase {
public:
    explicit ProfiledPhase(const char* phase) {
        const char* wanted = std::getenv("HANDOFF_PERF_PHASE");
        const char* control = std::getenv("HANDOFF_PERF_CONTROL");
        const char* ack = std::getenv("HANDOFF_PERF_ACK");
        if (!wanted || !control || !ack || std::strcmp(wanted, phase) != 0) return;
        controlFd = open(control, O_WRONLY);
        ackFd = open(ack, O_RDONLY);
        Send("enable\n");
    }
    ~ProfiledPhase() {
        Send("disable\n");
        if (controlFd >= 0) close(controlFd);
        if (ackFd >= 0) close(ackFd);
    }
    ProfiledPhase(const ProfiledPhase&) = delete;
    ProfiledPhase& operator=(const ProfiledPhase&) = delete;

private:
    // Waits for perf's "ack", so that no sample of the phase is lost to the pipe's delay.
    void Send(const char* command) {
        if (controlFd < 0 || ackFd < 0) return;
        if (write(controlFd, command, std::strlen(command)) < 0) return;
        char reply[8];
        (void)read(ackFd, reply, sizeof reply);
    }
    int controlFd = -1, ackFd = -1;
};

// --- one level ------------------------------------------------------------------------------

struct Sample {
    double gameMedian = 0, gameP99 = 0, bulletMedian = 0, bulletP99 = 0;
    // The frame that sets the level up and the first one after it (the physics world is built
    // at its first step), together.
    double firstFramesMs = 0;
    int frames = 0, bodies = 0;
    // What was played: the heroes the level controller set up, whether the first tap started
    // the level, and the session's state after the last timed frame.
    int heroes = 0;
    bool started = false;
    handoff::GameController::CycleState end = handoff::GameController::CycleState::Idle;
};

handoff::BotSettings Settings() {
    handoff::BotSettings settings;
    settings.buildList = handoff::BuildScenes();
    return settings;
}

// Plays `level` with `taps` until it ends or `frames` frames after the set-up ran (0: no limit
// but the bot's), timing each frame; then the replica of the set-up level for as many frames.
Sample Measure(int level, const std::vector<int>& taps, int frames) {
    Sample s;
    handoff::ScratchStore store;
    handoff::HeadlessSession::Settings settings;
    settings.buildList = handoff::BuildScenes();
    settings.level = level;
    settings.taps = taps;
    handoff::HeadlessSession session(settings);
    const auto setUpStart = Clock::now();
    {
        ProfiledPhase profiled("setup");
        session.Step(); // the level's set-up
        session.Step();
    }
    s.firstFramesMs = std::chrono::duration<double, std::milli>(Clock::now() - setUpStart).count();
    BulletReplica replica(session.World());
    s.bodies = replica.Bodies();
    std::vector<double> game;
    const int limit = frames > 0 ? frames : Settings().maxFrames;
    std::optional<ProfiledPhase> profiled(std::in_place, "frames");
    // Under `valgrind --tool=callgrind --instr-atstart=no` only the timed frames are instrumented,
    // so the set-up runs at valgrind's bare speed instead of its much slower counting one; natively
    // these do nothing.
    CALLGRIND_START_INSTRUMENTATION;
    while ((frames > 0 || !session.Snapshot().Ended()) && static_cast<int>(game.size()) < limit) {
        const auto start = Clock::now();
        session.Step();
        game.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    profiled.reset();
    std::vector<double> bullet;
    for (size_t i = 0; i < game.size(); ++i) {
        const auto start = Clock::now();
        replica.Frame();
        bullet.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    s.frames = static_cast<int>(game.size());
    if (const handoff::LevelController* controller = session.Level()) {
        s.heroes = controller->Heroes() ? static_cast<int>(controller->Heroes()->size()) : 0;
        s.started = controller->IsLevelStarted();
    }
    s.end = session.Snapshot().state;
    s.gameMedian = Median(game);
    s.gameP99 = Percentile(game, 0.99);
    s.bulletMedian = Median(bullet);
    s.bulletP99 = Percentile(bullet, 0.99);
    return s;
}

void Report(const std::string& name, const std::vector<Sample>& runs) {
    auto median = [&](double Sample::*field) {
        std::vector<double> v;
        for (const Sample& s : runs)
            v.push_back(s.*field);
        return Median(v);
    };
    const double game = median(&Sample::gameMedian), bullet = median(&Sample::bulletMedian);
    std::printf("level %s frames %d bodies %d game_median_us %.1f game_p99_us %.1f bullet_median_us %.1f "
                "bullet_p99_us %.1f ratio %.1f first_frames_ms %.1f\n",
                name.c_str(), runs.front().frames, runs.front().bodies, game, median(&Sample::gameP99),
                bullet, median(&Sample::bulletP99), bullet > 0 ? game / bullet : 0.0,
                median(&Sample::firstFramesMs));
    std::fflush(stdout);
}

// --- generated levels -------------------------------------------------------------------------

nlohmann::json At(const std::string& prefab, const std::string& name, float x, float z) {
    return {{"template", prefab}, {"name", name}, {"transform", {{"position", {x, 0, z}}}}};
}

// N heroes along the course 20 units apart, each followed by an enemy that patrols across a lane
// of its own beside the course, and a coin before each hero.
nlohmann::json GeneratedLevel(int n) {
    nlohmann::json heroes = nlohmann::json::array(), enemies = nlohmann::json::array(),
                   patrols = nlohmann::json::array(), coins = nlohmann::json::array();
    for (int i = 0; i < n; ++i) {
        const float z = 20.0f * static_cast<float>(i);
        const std::string id = std::to_string(i + 1);
        heroes.push_back(At("Prefabs/Hero", "Hero" + id, 0, z));
        nlohmann::json enemy = At("Prefabs/Enemy", "Enemy" + id, 8, z + 10);
        enemy["overrides"] = {
            {{"path", "."},
             {"components",
              {{{"type", "EnemyBeh"},
                {"fields", {{"waypointsContainer", {{"ref", "Patrols/Enemy" + id}}}, {"speed", 2.5}}}}}}}};
        enemies.push_back(enemy);
        patrols.push_back({{"name", "Enemy" + id},
                           {"children",
                            {{{"name", "A"}, {"transform", {{"position", {6, 0, z + 10}}}}},
                             {{"name", "B"}, {"transform", {{"position", {10, 0, z + 10}}}}}}}});
        coins.push_back(At("Prefabs/Coin", "Coin" + id, 0, z + 5));
    }
    nlohmann::json ball = At("Prefabs/Ball", "Ball", 0, 0);
    ball["transform"]["position"] = {0, 1.1, 0};
    nlohmann::json rig = At("Prefabs/CameraRig", "CameraRig", 0, 0);
    rig["overrides"] = {
        {{"path", "."},
         {"components",
          {{{"type", "CameraController"}, {"fields", {{"objectToFollow", {{"ref", "Ball"}}}}}}}}}};
    return {{"name", "Generated" + std::to_string(n)},
            {"components",
             {{{"type", "LevelInstancesLocator"},
               {"fields", {{"camera", {{"ref", "CameraRig"}}}, {"levelExit", {{"ref", "LevelExit"}}}}}}}},
            {"children",
             {{{"name", "Heroes"}, {"children", heroes}},
              {{"name", "Enemies"}, {"children", enemies}},
              {{"name", "Patrols"}, {"children", patrols}},
              {{"name", "Coins"}, {"children", coins}},
              ball,
              At("Prefabs/LevelExit", "LevelExit", 0, 20.0f * static_cast<float>(n) + 10),
              rig}}};
}

std::vector<int> ParseList(const std::string& text) {
    std::vector<int> values;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const size_t dash = item.find('-');
        if (dash != std::string::npos) {
            for (int v = std::atoi(item.substr(0, dash).c_str());
                 v <= std::atoi(item.substr(dash + 1).c_str()); ++v)
                values.push_back(v);
        } else if (!item.empty()) {
            values.push_back(std::atoi(item.c_str()));
        }
    }
    return values;
}

// --- set-up and the level check -------------------------------------------------------------

std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The level scene, the template and every template it nests, once each, as text.
std::vector<std::string> LevelFiles(int level) {
    const std::filesystem::path root = engine::Resources::Root();
    std::vector<std::string> texts = {ReadText(root / "Scenes" / "Level.json")};
    std::vector<std::string> pending = {"Levels/" + std::to_string(level)};
    std::vector<std::string> seen;
    while (!pending.empty()) {
        const std::string path = pending.back();
        pending.pop_back();
        if (std::find(seen.begin(), seen.end(), path) != seen.end()) continue;
        seen.push_back(path);
        texts.push_back(ReadText(root / (path + ".json")));
        std::vector<const nlohmann::json*> walk = {};
        const nlohmann::json doc = nlohmann::json::parse(texts.back());
        walk.push_back(&doc);
        while (!walk.empty()) {
            const nlohmann::json* node = walk.back();
            walk.pop_back();
            if (node->is_object()) {
                if (auto it = node->find("template"); it != node->end() && it->is_string())
                    pending.push_back(it->get<std::string>());
                for (const auto& [key, value] : node->items())
                    walk.push_back(&value);
            } else if (node->is_array()) {
                for (const auto& value : *node)
                    walk.push_back(&value);
            }
        }
    }
    return texts;
}

bool MeasureSetUp(int level, int runs) {
    const std::vector<std::string> texts = LevelFiles(level);
    std::vector<double> setUp, parse;
    for (int r = 0; r < runs; ++r) {
        {
            handoff::ScratchStore store;
            handoff::HeadlessSession::Settings settings;
            settings.buildList = handoff::BuildScenes();
            settings.level = level;
            handoff::HeadlessSession session(settings);
            // Added before the session controller subscribes, so it runs first at the notification.
            // The first run is the first set-up in this process (nothing read before); perf's
            // "first-setup" phase is what the figure times, from the notification on.
            Clock::time_point loaded;
            std::optional<ProfiledPhase> profiled;
            session.World().AddSceneLoadedListener([&](engine::Scene&) {
                if (r == 0) profiled.emplace("first-setup");
                loaded = Clock::now();
            });
            session.Step();
            setUp.push_back(std::chrono::duration<double, std::micro>(Clock::now() - loaded).count());
            profiled.reset();
            const handoff::LevelController* controller = session.Level();
            if (!controller || !controller->Heroes() || controller->Heroes()->empty()) {
                std::fprintf(stderr, "level-cost: template %d was not set up in its first frame\n", level);
                return false;
            }
        }
        const auto start = Clock::now();
        size_t nodes = 0;
        for (const std::string& text : texts)
            nodes += nlohmann::json::parse(text).size();
        parse.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (nodes == 0) std::fprintf(stderr, "level-cost: empty files for template %d\n", level);
    }
    const double s = Median(setUp), p = Median(parse);
    std::printf("setup %d median_us %.1f parse_us %.1f files %zu ratio %.1f first_us %.1f\n", level, s, p,
                texts.size(), p > 0 ? s / p : 0.0, setUp.front());
    std::fflush(stdout);
    return true;
}

std::string Joined(const std::vector<int>& taps) {
    std::string text;
    for (int tap : taps)
        text += (text.empty() ? "" : ",") + std::to_string(tap);
    return text;
}

// `handoff --check-levels` as a player of the game runs it (validation and the bot's searches of
// every template, process start included), next to ten `handoff --headless` runs, each replaying
// a template's winning taps: the least a check that plays every level must do.
bool MeasureCheck(int runs) {
    const std::string game =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "handoff").string();
    char pattern[] = "/tmp/handoff-level-check-XXXXXX";
    const std::string data = mkdtemp(pattern);
    std::map<int, std::string> taps;
    for (int n = 1; n <= 10; ++n) {
        handoff::bot::SearchResult win =
            handoff::bot::Search(n, handoff::bot::Goal::Win, handoff::bot::Order::EarliestFirst, Settings());
        if (!win.found) {
            std::fprintf(stderr, "level-cost: no win found for template %d\n", n);
            return false;
        }
        taps[n] = Joined(win.taps);
    }
    std::vector<double> check, replay, realTime;
    bool ok = true;
    for (int r = 0; r < runs && ok; ++r) {
        const bench::ChildRun checked = bench::RunChild({game, "--check-levels", "--data-dir", data}, true);
        if (checked.status != 0) {
            std::fprintf(stderr, "level-cost: '%s --check-levels' exited with %d:\n%s", game.c_str(),
                         checked.status, checked.output.c_str());
            ok = false;
        }
        check.push_back(checked.Milliseconds());
        double replays = 0.0, gameSeconds = 0.0;
        for (int n = 1; n <= 10 && ok; ++n) {
            const bench::ChildRun played = bench::RunChild(
                // --save: a player's win saves, so the baseline pays for it too.
                {game, "--headless", "--level", std::to_string(n), "--save", "--taps", taps[n], "--data-dir", data},
                true);
            if (played.status != 0 || played.output.find("outcome=won") == std::string::npos) {
                std::fprintf(stderr, "level-cost: '%s --headless --level %d --taps %s' did not win: %s\n",
                             game.c_str(), n, taps[n].c_str(), played.output.c_str());
                ok = false;
            }
            replays += played.Milliseconds();
            // The result line's "frames=F": F frames of 1/60 s of game time.
            const size_t at = played.output.find("frames=");
            if (at != std::string::npos) gameSeconds += std::atof(played.output.c_str() + at + 7) / 60.0;
        }
        replay.push_back(replays);
        if (replays > 0) realTime.push_back(gameSeconds / (replays / 1000.0));
    }
    std::filesystem::remove_all(data);
    if (!ok) return false;
    const double c = Median(check), p = Median(replay);
    std::printf("check all median_ms %.1f replay_ms %.1f ratio %.1f passed 1 replay_realtime %.1f\n", c, p,
                p > 0 ? c / p : 0.0, Median(realTime));
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> templates, generated, setUp;
    bool check = false;
    int runs = 5, frames = 300;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (flag == "--check") {
            check = true;
            continue;
        }
        if (flag == "--templates")
            templates = ParseList(value);
        else if (flag == "--generated")
            generated = ParseList(value);
        else if (flag == "--setup")
            setUp = ParseList(value);
        else if (flag == "--runs")
            runs = std::atoi(value);
        else if (flag == "--frames")
            frames = std::atoi(value);
        else
            runs = 0; // an unknown flag: the usage below
        ++i;
    }
    if ((templates.empty() && generated.empty() && setUp.empty() && !check) || runs < 1) {
        std::fprintf(
            stderr,
            "usage: %s [--templates 1-10] [--generated 10,100,1000] [--setup 1-10] [--check] [--runs N] "
            "[--frames N]\n",
            argv[0]);
        return 2;
    }
    engine::Log::SetStderrEnabled(false);

    for (int level : templates) {
        handoff::bot::SearchResult win = handoff::bot::Search(level, handoff::bot::Goal::Win,
                                                              handoff::bot::Order::EarliestFirst, Settings());
        if (!win.found) {
            std::fprintf(stderr, "level-cost: no win found for template %d\n", level);
            return 1;
        }
        std::vector<Sample> samples;
        for (int r = 0; r < runs; ++r) {
            samples.push_back(Measure(level, win.taps, 0));
            // A replay that does not win measured some other game than the one the bot solved.
            if (samples.back().end != handoff::GameController::CycleState::Won) {
                std::fprintf(stderr, "level-cost: template %d was not won by its winning taps\n", level);
                return 1;
            }
        }
        Report(std::to_string(level), samples);
    }

    for (int level : setUp)
        if (!MeasureSetUp(level, runs)) return 1;
    if (check && !MeasureCheck(runs)) return 1;

    if (!generated.empty()) {
        // A copy of the assets whose template 1 is the generated level.
        char pattern[] = "/tmp/handoff-level-cost-XXXXXX";
        const std::filesystem::path assets = std::filesystem::path(mkdtemp(pattern)) / "assets";
        std::filesystem::copy(engine::Resources::Root(), assets, std::filesystem::copy_options::recursive);
        for (int n : generated) {
            std::ofstream(assets / "Levels" / "1.json", std::ios::trunc) << GeneratedLevel(n).dump();
            engine::Resources::SetRoot(assets);
            std::vector<Sample> samples;
            bool played = true;
            for (int r = 0; r < runs && played; ++r) {
                samples.push_back(Measure(1, {10}, frames));
                // Every hero set up, the run started by the tap, and the ball still in play
                // (the enemies patrol beside the course, out of the runner's way).
                const Sample& s = samples.back();
                played = s.heroes == n && s.started && s.end == handoff::GameController::CycleState::Playing;
                if (!played)
                    std::fprintf(stderr,
                                 "level-cost: the generated level of %d did not play (%d heroes set up, %s, "
                                 "state %d)\n",
                                 n, s.heroes, s.started ? "started" : "not started", static_cast<int>(s.end));
            }
            if (!played) {
                std::filesystem::remove_all(assets.parent_path());
                return 1;
            }
            Report("generated-" + std::to_string(n), samples);
        }
        std::filesystem::remove_all(assets.parent_path());
    }
    return 0;
}
