/*
 * Decides once per frame whether the pointer press belongs to the UI or to the game.
 * `ResolvePointer` raycasts the press through the registered canvases, records whether it was
 * taken and parks the button in `pendingClick`; `Animate` later delivers that click. Game code may
 * ask first, through `GameTapThisFrame`, and gets the same answer because the result is kept for
 * the frame. The canvas list must stay sorted by sort order, since the raycast walks it from the
 * back.
 */
#include "platform/ui/UiSystem.h"

#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

#include <algorithm>

namespace engine {

UiSystem::UiSystem(World& world) : world(world) {
    walkStack.reserve(64);
    world.AddSystem(*this);
}

UiSystem::~UiSystem() {
    world.RemoveSystem(*this);
}

UiSystem& UiSystem::Current() {
    return World::Current().Service<UiSystem>();
}

UiRect UiSystem::SafeArea() const {
    UiRect area{{safeAreaInsets.left, safeAreaInsets.bottom},
                {screenSize.x - safeAreaInsets.right, screenSize.y - safeAreaInsets.top}};
    // Insets wider than the screen collapse the area to zero size instead of inverting it: on a
    // width of 1080, left and right insets of 600 give 600 to 480, raised to 600 to 600.
    area.max = glm::max(area.max, area.min);
    return area;
}

void UiSystem::Register(Canvas& canvas) {
    if (std::find(canvases.begin(), canvases.end(), &canvas) != canvases.end()) return;
    canvases.push_back(&canvas);
    SortCanvases();
}

void UiSystem::Unregister(Canvas& canvas) {
    canvases.erase(std::remove(canvases.begin(), canvases.end(), &canvas), canvases.end());
}

void UiSystem::SortCanvases() {
    // Stable, so canvases with equal sort orders keep their relative order, and the raycast tries
    // the later one first. Registering sorts by itself; a sort order changed afterwards needs
    // another call.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const Canvas* a, const Canvas* b) { return a->SortOrder() < b->SortOrder(); });
}

void UiSystem::Register(Button& button) {
    if (std::find(buttons.begin(), buttons.end(), &button) == buttons.end()) buttons.push_back(&button);
}

void UiSystem::Unregister(Button& button) {
    buttons.erase(std::remove(buttons.begin(), buttons.end(), &button), buttons.end());
}

bool UiSystem::IsRaycastTarget(GameObject& object) const {
    if (Button* button = object.GetComponent<Button>(); button && button->Enabled()) return true;
    if (Image* image = object.GetComponent<Image>(); image && image->Enabled() && image->raycastTarget)
        return true;
    return false;
}

UiSystem::Hit UiSystem::Raycast(const glm::vec2& screenPoint) {
    // Canvases from the top down; the first canvas with a target under the point wins.
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        Canvas* canvas = *it;
        if (!canvas->IsActiveAndEnabled()) continue;
        GameObject* topmost = nullptr;
        // Depth first in drawing order (parents, then children from the first to the last),
        // so the last target found is the one drawn on top.
        walkStack.clear();
        walkStack.push_back(&canvas->GetGameObject());
        while (!walkStack.empty()) {
            GameObject* object = walkStack.back();
            walkStack.pop_back();
            // Skipping here also drops the whole subtree, because children are pushed only further
            // down.
            if (!object->ActiveInHierarchy()) continue;
            // A disabled group has no effect, so its subtree stays hittable.
            if (CanvasGroup* group = object->GetComponent<CanvasGroup>();
                group && group->Enabled() && !group->blocksRaycasts)
                continue;
            // The target test comes first because the layout walks all the parents; plain objects
            // never pay for it.
            if (IsRaycastTarget(*object) && UiLayout::Of(*object).ScreenRect().Contains(screenPoint))
                topmost = object;
            const auto& children = object->GetTransform().Children();
            // Pushed in reverse so that the first child is popped first: for children A and B, A's
            // whole subtree is visited before B, and a hit in B replaces one in A.
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                walkStack.push_back(&(*child)->GetGameObject());
        }
        // A canvas with no target under the point lets the search go on to the next one below.
        if (!topmost) continue;
        Hit hit;
        hit.object = topmost;
        // A tap on a button's icon or label presses the button.
        for (Transform* t = &topmost->GetTransform(); t; t = t->Parent()) {
            Button* button = t->GetGameObject().GetComponent<Button>();
            if (button && button->Enabled()) {
                hit.button = button;
                break;
            }
            // Checked after the button test, so a button on the canvas object itself still counts,
            // but nothing above the canvas does.
            if (&t->GetGameObject() == &canvas->GetGameObject()) break;
        }
        return hit;
    }
    return {};
}

void UiSystem::ResolvePointer() {
    const int frame = world.FrameCount();
    if (resolvedFrame == frame) return;
    // Marked before any early return, so a frame without a press is also resolved just once. The
    // resets below drop the previous frame's result.
    resolvedFrame = frame;
    pointerTaken = false;
    pendingClick.Reset();
    const InputFrame& input = world.CurrentInput();
    if (!input.pointerPressed && !input.touchPressed) return;
    const Hit hit = Raycast(input.pointerPosition);
    if (!hit.object) return;
    // Taken even when there is no button or it is not interactable; only the click depends on
    // that.
    pointerTaken = true;
    if (hit.button && hit.button->IsInteractable()) pendingClick = Ref<Button>(hit.button);
}

bool UiSystem::PointerTakenThisFrame() {
    ResolvePointer();
    return pointerTaken;
}

bool UiSystem::GameTapThisFrame() {
    const bool space = Input::KeyPressedThisFrame(Key::Space);
    const bool pointer = Input::PointerPressedThisFrame();
    if (!space && !pointer) return false;
    UiSystem& ui = Current();
    if (ui.GameInputHeld()) return false;
    // Space is tested first, so a frame with both Space and a press on a button is a game tap, and
    // the button still gets its click in `Animate`.
    return space || !ui.PointerTakenThisFrame();
}

void UiSystem::HoldGameInput(const void* holder) {
    // Holders are compared by address only and never dereferenced. With two windows holding, input
    // stays held until both have released.
    if (std::find(inputHolders.begin(), inputHolders.end(), holder) == inputHolders.end())
        inputHolders.push_back(holder);
}

void UiSystem::ReleaseGameInput(const void* holder) {
    inputHolders.erase(std::remove(inputHolders.begin(), inputHolders.end(), holder), inputHolders.end());
}

void UiSystem::Animate(float) {
    ResolvePointer();
    if (!pendingClick) return;
    Button* button = pendingClick.Get();
    // Cleared before the press, so a listener that runs during it finds no click still pending.
    pendingClick.Reset();
    button->Press();
}

Button* UiSystem::FindButton(std::string_view objectName) const {
    for (Button* button : buttons)
        if (button->IsAlive() && button->GetGameObject().Name() == objectName) return button;
    return nullptr;
}

bool UiSystem::PressButton(std::string_view objectName) {
    UiSystem& ui = Current();
    // Buttons register while active, so the walk sees only buttons that can be seen. A click
    // may activate or deactivate buttons; the press goes to the one found before it.
    for (Button* button : ui.buttons)
        if (button->IsAlive() && button->GetGameObject().Name() == objectName && button->IsInteractable())
            return button->Press();
    return false;
}

} // namespace engine
