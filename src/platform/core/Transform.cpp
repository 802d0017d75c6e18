#include "platform/core/Transform.h"

#include "platform/core/GameObject.h"
#include "platform/core/World.h"

#include <algorithm>

namespace engine {
namespace {
uint64_t nextChangeStamp = 1;
}

Transform::Transform(GameObject& owner) : owner(owner) {}

const std::shared_ptr<Liveness>& Transform::Life() const { return owner.Life(); }

void Transform::MarkDirty() {
    localStamp = nextChangeStamp++;
    // A dirty transform's descendants are all dirty already (clearing one clears its
    // ancestors first), so the walk stops there: an animator that writes a skeleton from
    // the root bone down marks each bone once a frame, not once per bone above it.
    if (worldDirty) return;
    // Iterative so that deep trees cannot overflow the stack; the stack keeps its capacity,
    // so steady frames allocate nothing here.
    thread_local std::vector<Transform*> stack;
    stack.clear();
    stack.push_back(this);
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        t->worldDirty = true;
        if (t->poseWatch) t->poseWatch->PoseOutOfDate(*t);
        for (Transform* child : t->children)
            if (!child->worldDirty) stack.push_back(child);
    }
}

void Transform::PosedByOthers() {
    leftBehind = false;
    MarkPoseRead();
}

void Transform::WriteOwedPosesAbove() const {
    // Each animator clears the marks it set; a mark left over from one that no longer stands
    // above this node (it was moved out from under it) goes with this call.
    for (const Transform* t = this; t; t = t->parent)
        if (t->lazyWriter) t->lazyWriter->WriteOwedPoses();
    poseOwed = false;
}

void Transform::MarkPoseRead() {
    if (poseReadByReference) return;
    PoseReadersChanged();
    poseReadByReference = true;
}

void Transform::PoseReadersChanged() const {
    for (const Transform* t = this; t; t = t->parent)
        if (t->lazyWriter) t->lazyWriter->PoseReadersChanged();
}

uint64_t Transform::ChangeStamp() const {
    SettleOwedPose();
    if (worldDirty) LocalToWorldMatrix();
    return worldStamp;
}

void Transform::SetLocalPosition(const glm::vec3& position) {
    BeforePoseChange();
    localPosition = position;
    MarkDirty();
}

void Transform::SetLocalRotation(const glm::quat& rotation) {
    BeforePoseChange();
    localRotation = glm::normalize(rotation);
    MarkDirty();
}

void Transform::SetLocalScale(const glm::vec3& scale) {
    BeforePoseChange();
    localScale = scale;
    MarkDirty();
}

const glm::mat4& Transform::LocalToWorldMatrix() const {
    SettleOwedPose();
    if (worldDirty) {
        // translate(p) * rotate(q) * scale(s), written out: the products with the unit and zero
        // entries add nothing, so the values are those of the three matrices multiplied.
        const glm::mat3 r = glm::mat3_cast(localRotation);
        const glm::mat4 local(glm::vec4(r[0] * localScale.x, 0.0f), glm::vec4(r[1] * localScale.y, 0.0f),
                              glm::vec4(r[2] * localScale.z, 0.0f), glm::vec4(localPosition, 1.0f));
        if (parent) {
            // An affine parent: its last column times a direction's zero adds nothing either.
            const glm::mat4& p = parent->LocalToWorldMatrix();
            worldMatrix[0] = p[0] * local[0].x + p[1] * local[0].y + p[2] * local[0].z;
            worldMatrix[1] = p[0] * local[1].x + p[1] * local[1].y + p[2] * local[1].z;
            worldMatrix[2] = p[0] * local[2].x + p[1] * local[2].y + p[2] * local[2].z;
            worldMatrix[3] = p[0] * local[3].x + p[1] * local[3].y + p[2] * local[3].z + p[3];
            worldStamp = std::max(localStamp, parent->worldStamp);
            worldRotation = glm::normalize(parent->worldRotation * localRotation);
            worldScale = parent->worldScale * localScale;
        } else {
            worldMatrix = local;
            worldStamp = localStamp;
            worldRotation = localRotation;
            worldScale = localScale;
        }
        worldDirty = false;
    }
    return worldMatrix;
}

glm::vec3 Transform::Position() const { return glm::vec3(LocalToWorldMatrix()[3]); }

glm::quat Transform::Rotation() const {
    SettleOwedPose();
    if (worldDirty) LocalToWorldMatrix();
    return worldRotation;
}

glm::vec3 Transform::LossyScale() const {
    SettleOwedPose();
    if (worldDirty) LocalToWorldMatrix();
    return worldScale;
}

void Transform::SetPosition(const glm::vec3& position) {
    BeforePoseChange();
    localPosition = parent ? glm::vec3(parent->WorldToLocalMatrix() * glm::vec4(position, 1.0f)) : position;
    MarkDirty();
}

void Transform::SetRotation(const glm::quat& rotation) {
    BeforePoseChange();
    localRotation = parent ? glm::normalize(glm::inverse(parent->Rotation()) * rotation) : glm::normalize(rotation);
    MarkDirty();
}

void Transform::SetPositionAndRotation(const glm::vec3& position, const glm::quat& rotation) {
    SetPosition(position);
    SetRotation(rotation);
}

void Transform::LookAt(const glm::vec3& worldPoint, const glm::vec3& up) {
    glm::vec3 direction = worldPoint - Position();
    if (glm::length(direction) < 1e-6f) return;
    SetRotation(LookRotation(direction, up));
}

glm::vec3 Transform::TransformPoint(const glm::vec3& localPoint) const {
    return glm::vec3(LocalToWorldMatrix() * glm::vec4(localPoint, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& worldPoint) const {
    return glm::vec3(WorldToLocalMatrix() * glm::vec4(worldPoint, 1.0f));
}

Transform& Transform::Root() {
    Transform* t = this;
    while (t->parent) t = t->parent;
    return *t;
}

bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->parent)
        if (t == &ancestor) return true;
    return false;
}

int Transform::SiblingIndex() const {
    if (!parent) return owner.GetScene() ? owner.GetScene()->RootIndex(owner) : 0;
    auto it = std::find(parent->children.begin(), parent->children.end(), this);
    return static_cast<int>(it - parent->children.begin());
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (name.empty() || name == ".") continue;
        const Transform* next = nullptr;
        for (Transform* child : current->children)
            if (child->owner.Name() == name) {
                next = child;
                break;
            }
        if (!next) return nullptr;
        current = next;
    }
    return const_cast<Transform*>(current);
}

void Transform::AttachChild(Transform* child) { children.push_back(child); }

void Transform::DetachChild(Transform* child) {
    children.erase(std::remove(children.begin(), children.end(), child), children.end());
}

bool Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent) return true;
    if (newParent && newParent->IsChildOf(*this)) return false;
    BeforePoseChange();
    // The poses on both sides must be current before this one is read against them.
    PoseReadersChanged();
    if (newParent) newParent->PoseReadersChanged();
    glm::vec3 position = Position();
    glm::quat rotation = Rotation();
    glm::vec3 scale = LossyScale();
    World::Current().Reparent(owner, newParent);
    if (worldPositionStays) {
        localPosition = parent ? glm::vec3(parent->WorldToLocalMatrix() * glm::vec4(position, 1.0f)) : position;
        localRotation = parent ? glm::normalize(glm::inverse(parent->Rotation()) * rotation) : rotation;
        glm::vec3 parentScale = parent ? parent->LossyScale() : glm::vec3(1.0f);
        localScale = scale / parentScale;
    }
    MarkDirty();
    return true;
}

} // namespace engine
