#pragma once

#include "platform/core/Math.h"

#include <memory>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;
struct Liveness;
class Transform;

// Something that writes the poses of a subtree only where they are read (an animator of a run
// that draws nothing) and must bring the rest up to date before what reads them changes.
class LazyPoseWriter {
public:
    virtual void PoseReadersChanged() = 0;
    // Writes the poses it owes (see Transform::SetPoseOwed) as its last frame left them.
    virtual void WriteOwedPoses() = 0;

protected:
    ~LazyPoseWriter() = default;
};

// Told when a transform's world pose goes out of date: the first change of it or of an
// ancestor after the pose was last worked out (a read of it works it out). A system that mirrors
// poses (physics) keeps a watch on the transforms it mirrors, so that it looks only at those
// that may have moved instead of at every one. Called in the middle of the change: it must not
// read or change any transform.
class PoseWatch {
public:
    virtual void PoseOutOfDate(Transform& transform) = 0;

protected:
    ~PoseWatch() = default;
};

// Position, rotation and scale of a game object, relative to its parent, and the
// parent/child links of the scene tree. World values are derived and cached.
class Transform {
public:
    explicit Transform(GameObject& owner);
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& GetGameObject() const { return owner; }
    const std::shared_ptr<Liveness>& Life() const;

    glm::vec3 LocalPosition() const {
        SettleOwedPose();
        return localPosition;
    }
    glm::quat LocalRotation() const {
        SettleOwedPose();
        return localRotation;
    }
    glm::vec3 LocalScale() const {
        SettleOwedPose();
        return localScale;
    }
    void SetLocalPosition(const glm::vec3& position);
    void SetLocalRotation(const glm::quat& rotation);
    void SetLocalScale(const glm::vec3& scale);
    glm::vec3 LocalEulerAngles() const { return EulerFromQuat(LocalRotation()); }
    void SetLocalEulerAngles(const glm::vec3& degrees) { SetLocalRotation(QuatFromEuler(degrees)); }

    glm::vec3 Position() const;
    glm::quat Rotation() const;
    void SetPosition(const glm::vec3& position);
    void SetRotation(const glm::quat& rotation);
    void SetPositionAndRotation(const glm::vec3& position, const glm::quat& rotation);
    glm::vec3 EulerAngles() const { return EulerFromQuat(Rotation()); }
    void SetEulerAngles(const glm::vec3& degrees) { SetRotation(QuatFromEuler(degrees)); }
    // The product of the scales up the tree (exact for unrotated or uniformly scaled parents).
    glm::vec3 LossyScale() const;

    glm::vec3 Forward() const { return Rotation() * kForward; }
    glm::vec3 Up() const { return Rotation() * kUp; }
    glm::vec3 Right() const { return Rotation() * kRight; }

    // Turns so that forward points at `worldPoint`, with up as close to `up` as possible.
    void LookAt(const glm::vec3& worldPoint, const glm::vec3& up = kUp);
    void Translate(const glm::vec3& worldOffset) { SetPosition(Position() + worldOffset); }

    const glm::mat4& LocalToWorldMatrix() const;
    glm::mat4 WorldToLocalMatrix() const { return glm::inverse(LocalToWorldMatrix()); }
    glm::vec3 TransformPoint(const glm::vec3& localPoint) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& worldPoint) const;
    glm::vec3 TransformDirection(const glm::vec3& localDirection) const { return Rotation() * localDirection; }

    Transform* Parent() const { return parent; }
    Transform& Root();
    // Reparents; with `worldPositionStays` the world pose is kept, otherwise the local one.
    // A null parent makes the object a root of its scene. Refuses (returns false) to make
    // an object its own ancestor.
    bool SetParent(Transform* newParent, bool worldPositionStays = true);
    int ChildCount() const { return static_cast<int>(children.size()); }
    Transform* GetChild(int index) const { return children.at(static_cast<size_t>(index)); }
    const std::vector<Transform*>& Children() const { return children; }
    int SiblingIndex() const;
    bool IsChildOf(const Transform& ancestor) const;
    // A descendant by a slash-separated path of names ("Body/Head"); nullptr when absent.
    Transform* Find(std::string_view path) const;

    // Grows on every change of this transform or of an ancestor (the newest change along the
    // chain to the root); lets systems that mirror poses (physics) notice moves made by game
    // code.
    uint64_t ChangeStamp() const;
    // The one watch told when this transform's world pose goes out of date (null: none). It is
    // told again only after the pose was worked out since (any read of it, ChangeStamp's too).
    void SetPoseWatch(PoseWatch* watch) { poseWatch = watch; }
    PoseWatch* GetPoseWatch() const { return poseWatch; }

    // Marks this node's pose as read by something other than its components (a reference to
    // it, such as the hand a ball is put into), so that a lazy animator keeps it current.
    void MarkPoseRead();
    bool IsPoseReadByReference() const { return poseReadByReference; }
    // Tells the lazy animators above (this node's included) that what reads poses here is
    // about to change: a component added, enabled or disabled, a body made dynamic, a child
    // attached or detached. They write the poses they skipped before it happens.
    void PoseReadersChanged() const;
    // The lazy animator whose node this is (at most one), or nullptr.
    LazyPoseWriter* LazyWriter() const { return lazyWriter; }
    void SetLazyWriter(LazyPoseWriter* writer) { lazyWriter = writer; }
    // Set by a lazy animator above on a node whose pose it has not written. A pose set on such
    // a node by anyone else first has the animator write what it left out, and marks the node
    // as read (the animator then writes it every frame, as one that writes everything would).
    void SetLeftBehind(bool value) { leftBehind = value; }
    // Set by a lazy animator above on the nodes at and below a bone that only a reference reads
    // (a hand the ball may be put into): the animator leaves the bone's pose unwritten, and
    // anything that reads or sets a pose of such a node first has the animators above write
    // what they owe, so that it finds what a run that animates everything would hold.
    void SetPoseOwed(bool value) { poseOwed = value; }
    bool IsPoseOwed() const { return poseOwed; }

private:
    friend class World;
    void BeforePoseChange() {
        SettleOwedPose();
        if (leftBehind) PosedByOthers();
    }
    void PosedByOthers();
    void SettleOwedPose() const {
        if (poseOwed) WriteOwedPosesAbove();
    }
    void WriteOwedPosesAbove() const;
    void MarkDirty();
    void AttachChild(Transform* child);
    void DetachChild(Transform* child);

    GameObject& owner;
    glm::vec3 localPosition{0.0f};
    glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale{1.0f};
    Transform* parent = nullptr;
    std::vector<Transform*> children;
    mutable glm::mat4 worldMatrix{1.0f};
    PoseWatch* poseWatch = nullptr;
    mutable bool worldDirty = true;
    uint64_t localStamp = 0; // when this transform's own pose or parent last changed
    // The newest localStamp along the chain to the root, worked out with the world matrix (a
    // change anywhere above marks this transform dirty), so that reading it walks nothing.
    mutable uint64_t worldStamp = 0;
    // World rotation and scale, worked out with the world matrix.
    mutable glm::quat worldRotation{1.0f, 0.0f, 0.0f, 0.0f};
    mutable glm::vec3 worldScale{1.0f};
    LazyPoseWriter* lazyWriter = nullptr;
    bool poseReadByReference = false;
    bool leftBehind = false;
    mutable bool poseOwed = false;
};

} // namespace engine
