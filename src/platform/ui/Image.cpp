/*
 * Registers the image component and passes its scene fields to a visitor by name, the inherited
 * `color` included.
 */
#include "platform/ui/Image.h"

#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Image);

void Image::Describe(FieldVisitor& visitor) {
    visitor.Field("color", color);
    visitor.Field("sprite", sprite);
    visitor.Field("raycastTarget", raycastTarget);
    visitor.Field("crop", crop);
}

} // namespace engine
