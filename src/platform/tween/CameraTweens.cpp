/*
 * Animates a camera's field of view by giving the generic float tween a getter and a setter for
 * it.
 */
#include "platform/tween/Tweens.h"

#include "platform/render/Camera.h"

namespace engine::tween {

TweenHandle FieldOfView(Camera& camera, float to, TweenSettings settings) {
    Camera* c = &camera;
    return Value(
        TweenTarget(camera), [c] { return c->FieldOfView(); },
        [c](float degrees) { c->SetFieldOfView(degrees); }, to, std::move(settings));
}

} // namespace engine::tween
