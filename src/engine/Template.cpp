/*
 * Turns the JSON text of a template into a detached tree of scene objects. Parse loads the text
 * into a document and wraps its top value in a TemplateNode, and BuildObject walks down from
 * there, handing each entry of "components" to the reader registered for its type. Readers pull
 * settings through the typed getters, which return a fallback for a missing key and throw through
 * Fail for a wrong type. Paths to other objects are recorded on the way in a Build and resolved
 * when the tree is complete. Parse turns what Fail throws into an error text.
 */
#include "engine/Template.h"

#include <map>
#include <nlohmann/json.hpp>

#include "engine/JsonDepth.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/SceneObject.h"
#include "engine/SpriteAtlas.h"
#include "engine/audio/AudioSource.h"
#include "engine/Physics2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"

namespace engine {
namespace {
using json = nlohmann::ordered_json;

// Thrown by Fail and by the link step, caught in Parse. The message starts with the place, as in
// "root.children[1]: ...", and Parse puts the file name before it.
struct TemplateError {
    std::string message;
};

// A reference waiting for the finished tree. `place` is stored as text because the component's
// node is gone by the time a bad path shows up.
struct Link {
    std::string path, place;
    std::function<void(SceneObject*)> then;
};

// State of one Parse call, living on its stack. Nodes carry its address as an untyped pointer, so
// a node must not be used for Link after Parse returns.
struct Build {
    SceneObject* root = nullptr;
    std::vector<Link> links;
};

// A static inside a function exists from its first use, so RegisterComponent works even while
// globals of other source files are still being constructed.
std::map<std::string, Template::ComponentReader>& Readers() {
    static std::map<std::string, Template::ComponentReader> readers;
    return readers;
}

// json_ is untyped in the header and this cast gives the type back. It must point at an
// ordered_json; a plain nlohmann::json is a different type. The value belongs to the document in
// Parse and lives no longer than that call.
const json& J(const TemplateNode& n) { return *static_cast<const json*>(n.json_); }

// The lookup behind Has and the getters. A key set to null counts as absent, so {"size": null}
// yields the fallback and not a type error. The pointer leads into the document, not to a copy.
const json* Field(const TemplateNode& n, const char* key) {
    const json& j = J(n);
    auto it = j.find(key);
    return it == j.end() || it->is_null() ? nullptr : &*it;
}

void RegisterEngineComponents();
}  // namespace

bool TemplateNode::Has(const char* key) const { return Field(*this, key) != nullptr; }

std::string TemplateNode::String(const char* key, const std::string& fallback) const {
    const json* v = Field(*this, key);
    if (!v) return fallback;
    if (!v->is_string()) Fail(std::string("\"") + key + "\" must be a text");
    return v->get<std::string>();
}
float TemplateNode::Float(const char* key, float fallback) const {
    const json* v = Field(*this, key);
    if (!v) return fallback;
    if (!v->is_number()) Fail(std::string("\"") + key + "\" must be a number");
    return v->get<float>();
}
// The JSON type decides, not the value: 3 is accepted, but 3.0 is parsed as a floating-point
// number and fails.
int TemplateNode::Int(const char* key, int fallback) const {
    const json* v = Field(*this, key);
    if (!v) return fallback;
    if (!v->is_number_integer()) Fail(std::string("\"") + key + "\" must be a whole number");
    return v->get<int>();
}
bool TemplateNode::Bool(const char* key, bool fallback) const {
    const json* v = Field(*this, key);
    if (!v) return fallback;
    if (!v->is_boolean()) Fail(std::string("\"") + key + "\" must be true or false");
    return v->get<bool>();
}
Vector2 TemplateNode::Vec2(const char* key, Vector2 fallback) const {
    const json* v = Field(*this, key);
    if (!v) return fallback;
    if (!v->is_array() || v->size() != 2 || !(*v)[0].is_number() || !(*v)[1].is_number())
        Fail(std::string("\"") + key + "\" must be [x, y]");
    return {(*v)[0].get<float>(), (*v)[1].get<float>()};
}
// z may be left out and then comes from the fallback. With a fallback of (1, 1, 1), [2, 3] gives
// (2, 3, 1), so a flat scale needs only two numbers.
Vector3 TemplateNode::Vec3(const char* key, Vector3 fallback) const {
    const json* v = Field(*this, key);
    if (!v) return fallback;
    if (!v->is_array() || (v->size() != 3 && v->size() != 2)) Fail(std::string("\"") + key + "\" must be [x, y, z]");
    for (auto& e : *v)
        if (!e.is_number()) Fail(std::string("\"") + key + "\" must hold numbers");
    return {(*v)[0].get<float>(), (*v)[1].get<float>(), v->size() == 3 ? (*v)[2].get<float>() : fallback.z};
}
Color TemplateNode::ColorValue(const char* key, Color fallback) const {
    const json* v = Field(*this, key);
    if (!v) return fallback;
    Color c;
    if (!v->is_string() || !Color::TryParseHtml(v->get<std::string>(), c))
        Fail(std::string("\"") + key + "\" must be a colour like \"#RRGGBB\" or \"#RRGGBBAA\"");
    return c;
}
// Extends the place with key and index, so the third child of the root's second child reports as
// "root.children[1].children[2]". The whole list is checked before it is returned, so one wrong
// entry stops the template before BuildObject starts on any entry of that list.
std::vector<TemplateNode> TemplateNode::Objects(const char* key) const {
    std::vector<TemplateNode> out;
    const json* v = Field(*this, key);
    if (!v) return out;
    if (!v->is_array()) Fail(std::string("\"") + key + "\" must be a list");
    for (size_t i = 0; i < v->size(); ++i) {
        const json& e = (*v)[i];
        TemplateNode n;
        n.json_ = &e;
        n.place_ = place_ + "." + key + "[" + std::to_string(i) + "]";
        // Passed on so that a Link made anywhere below lands in the same Build.
        n.build_ = build_;
        if (!e.is_object()) n.Fail("must be an object");
        out.push_back(std::move(n));
    }
    return out;
}
std::vector<std::string> TemplateNode::Strings(const char* key) const {
    std::vector<std::string> out;
    const json* v = Field(*this, key);
    if (!v) return out;
    if (!v->is_array()) Fail(std::string("\"") + key + "\" must be a list of texts");
    for (auto& e : *v) {
        if (!e.is_string()) Fail(std::string("\"") + key + "\" must be a list of texts");
        out.push_back(e.get<std::string>());
    }
    return out;
}
// Builds on Strings, so a missing key gives an empty list and an entry that is no text fails
// there.
std::vector<Color> TemplateNode::Colors(const char* key) const {
    std::vector<Color> out;
    for (auto& s : Strings(key)) {
        Color c;
        if (!Color::TryParseHtml(s, c)) Fail(std::string("\"") + key + "\" holds a text that is no colour: " + s);
        out.push_back(c);
    }
    return out;
}
std::shared_ptr<Sprite> TemplateNode::SpriteValue(const char* key) const {
    std::string ref = String(key);
    if (ref.empty()) return nullptr;
    // Shared by all nodes and kept until the program ends, so a loaded atlas serves every later
    // sprite that names it. A failed load leaves a null entry, which the test below takes as not
    // loaded, so the next reference tries again.
    static std::map<std::string, std::shared_ptr<SpriteAtlas>> atlases;
    // For "Atlas/Common#btn" the first '#' is at index 12: path becomes "Atlas/Common" and name
    // "btn". Without a '#' the whole text is a texture path.
    size_t hash = ref.find('#');
    if (hash != std::string::npos) {
        std::string path = ref.substr(0, hash), name = ref.substr(hash + 1);
        auto& atlas = atlases[path];
        if (!atlas) atlas = SpriteAtlas::Load(path);
        auto sprite = atlas ? atlas->GetSprite(name) : nullptr;
        if (!sprite) Log::Error("the sprite is missing: " + ref + " (" + place_ + ")");
        return sprite;
    }
    auto tex = Resources::LoadTexture(ref);
    if (!tex) {
        Log::Error("the texture is missing: " + ref + " (" + place_ + ")");
        return nullptr;
    }
    return Sprite::Whole(tex, ref);
}
// Checks and records only; Parse looks the path up later, so the target may be an object that is
// not built yet. `then` must not hold the node by reference, since component nodes last only while
// their object is being built.
void TemplateNode::Link(const char* key, std::function<void(SceneObject*)> then) const {
    const json* v = Field(*this, key);
    if (!v) return;
    if (!v->is_string()) Fail(std::string("\"") + key + "\" must be a path text");
    static_cast<Build*>(build_)->links.push_back({v->get<std::string>(), place_ + "." + key, std::move(then)});
}
// The getters rely on this not returning: after a failed type test they go straight on to use the
// value.
void TemplateNode::Fail(const std::string& what) const { throw TemplateError{place_ + ": " + what}; }

// The last registration of a type wins. The engine's own readers are written on the first Parse or
// HasComponent, so a custom reader for a built-in type name takes hold only if it is registered
// after that.
void Template::RegisterComponent(const std::string& type, ComponentReader reader) { Readers()[type] = std::move(reader); }
bool Template::HasComponent(const std::string& type) {
    RegisterEngineComponents();
    return Readers().count(type) != 0;
}

namespace {
// A missing key keeps the transform's current value, except rotation, which becomes 0. "stretch"
// comes first so that explicit keys can refine it: {"stretch": true, "size": [-20, 0]} sets
// anchors (0,0)-(1,1) with size 0, then size (-20, 0).
void ReadRect(RectTransform& rt, const TemplateNode& n) {
    if (n.Bool("stretch")) {
        rt.SetAnchors({0, 0}, {1, 1});
        rt.SetSizeDelta({0, 0});
    }
    rt.SetAnchorMin(n.Vec2("anchorMin", rt.anchorMin()));
    rt.SetAnchorMax(n.Vec2("anchorMax", rt.anchorMax()));
    rt.SetPivot(n.Vec2("pivot", rt.pivot()));
    rt.SetSizeDelta(n.Vec2("size", rt.sizeDelta()));
    rt.SetAnchoredPosition(n.Vec2("pos", rt.anchoredPosition()));
    rt.SetLocalScale(n.Vec3("scale", rt.localScale()));
    rt.SetLocalRotation(n.Float("rotation", 0));
    // Applied after pos and size, so that an offset has the last word where both are given, and
    // only when present, since no fallback is read for it.
    if (n.Has("offsetMin")) rt.SetOffsetMin(n.Vec2("offsetMin"));
    if (n.Has("offsetMax")) rt.SetOffsetMax(n.Vec2("offsetMax"));
    // Reads x and y back and changes z alone, so it has to follow the steps that place the object.
    if (n.Has("z")) {
        Vector3 p = rt.localPosition();
        rt.SetLocalPosition({p.x, p.y, n.Float("z")});
    }
}

// Fills an existing object in a fixed order: own settings, rect, components, then children, each
// child completely before the next. A component reader can count on the rect being set, but not on
// the object's children, which it reaches through Link. A throw at any depth leaves the partly
// filled tree to the unique_ptr in Parse.
void BuildObject(SceneObject& obj, const TemplateNode& n) {
    const json& j = J(n);
    if (!j.is_object()) n.Fail("an object must be a JSON object");
    obj.SetName(n.String("name", "GameObject"));
    obj.SetActive(n.Bool("active", true));
    obj.SetLayer(n.Int("layer", 0));
    if (const json* rect = Field(n, "rect")) {
        // Filled by position, as in Parse, so the order json_, place_, build_ in the header
        // matters.
        TemplateNode rn{rect, n.place() + ".rect", n.build_};
        if (!rect->is_object()) rn.Fail("must be an object");
        ReadRect(*obj.transform(), rn);
    }
    for (auto& c : n.Objects("components")) {
        std::string type = c.String("type");
        if (type.empty()) c.Fail("a component needs a \"type\"");
        auto it = Readers().find(type);
        if (it == Readers().end()) c.Fail("unknown component type \"" + type + "\"");
        Component* comp = it->second(obj, c);
        // A reader may return null, and "enabled" is then ignored. Without the key, the state the
        // reader left stays as it is.
        if (comp && c.Has("enabled")) comp->SetEnabled(c.Bool("enabled"));
    }
    for (auto& ch : n.Objects("children")) {
        auto child = std::make_unique<SceneObject>();
        // Ownership moves to the parent in AddChild, so the raw pointer is kept for the recursive
        // call. Attaching comes before filling, so readers in the child run with the object
        // already in the tree.
        SceneObject* raw = child.get();
        obj.AddChild(std::move(child));
        BuildObject(*raw, ch);
    }
}

// Names must match exactly, case included. A missing key means MiddleCenter, while an unknown name
// fails the template.
TextAnchor ParseAnchor(const TemplateNode& n) {
    static const std::map<std::string, TextAnchor> names = {
        {"UpperLeft", TextAnchor::UpperLeft},     {"UpperCenter", TextAnchor::UpperCenter},
        {"UpperRight", TextAnchor::UpperRight},   {"MiddleLeft", TextAnchor::MiddleLeft},
        {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
        {"LowerLeft", TextAnchor::LowerLeft},     {"LowerCenter", TextAnchor::LowerCenter},
        {"LowerRight", TextAnchor::LowerRight}};
    std::string a = n.String("alignment", "MiddleCenter");
    auto it = names.find(a);
    if (it == names.end()) n.Fail("unknown alignment \"" + a + "\"");
    return it->second;
}

// Settings shared by Image, RawImage and Text. The present field values serve as fallbacks, so a
// key left out keeps the component's own default.
void ReadGraphic(Graphic& g, const TemplateNode& n) {
    g.color = n.ColorValue("color", g.color);
    g.raycastTarget = n.Bool("raycastTarget", g.raycastTarget);
}

// Fills the table once. Later calls return at once, so Parse and HasComponent can call it each
// time without overwriting readers registered since. The readers use two kinds of fallback: a
// literal, which replaces the component's own default, and the present field value, which keeps
// it. An unknown word for a choice fails the template, but a missing sprite or texture is only
// logged.
void RegisterEngineComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    auto& r = Readers();
    r["Image"] = [](SceneObject& o, const TemplateNode& n) -> Component* {
        auto* img = o.AddComponent<Image>();
        ReadGraphic(*img, n);
        img->sprite = n.SpriteValue("sprite");
        std::string type = n.String("imageType", "Simple");
        if (type == "Simple") img->type = Image::Type::Simple;
        else if (type == "Sliced") img->type = Image::Type::Sliced;
        else if (type == "Filled") img->type = Image::Type::Filled;
        else n.Fail("unknown imageType \"" + type + "\"");
        std::string fill = n.String("fillMethod", "Horizontal");
        if (fill == "Horizontal") img->fillMethod = Image::FillMethod::Horizontal;
        else if (fill == "Vertical") img->fillMethod = Image::FillMethod::Vertical;
        else if (fill == "Radial360") img->fillMethod = Image::FillMethod::Radial360;
        else n.Fail("unknown fillMethod \"" + fill + "\"");
        img->fillOrigin = n.Int("fillOrigin", 0);
        img->fillAmount = n.Float("fillAmount", 1);
        img->fillClockwise = n.Bool("fillClockwise", true);
        img->preserveAspect = n.Bool("preserveAspect", false);
        img->pixelsPerUnit = n.Float("pixelsPerUnit", 1);
        // Runs once the sprite and pixelsPerUnit are set, and after BuildObject has applied
        // "rect", so a size set here replaces the one given there.
        if (n.Bool("nativeSize")) img->SetNativeSize();
        return img;
    };
    r["RawImage"] = [](SceneObject& o, const TemplateNode& n) -> Component* {
        auto* img = o.AddComponent<RawImage>();
        ReadGraphic(*img, n);
        // A texture that cannot be loaded leaves the component in place with a null texture.
        if (n.Has("texture")) {
            img->texture = Resources::LoadTexture(n.String("texture"));
            if (!img->texture) Log::Error("the texture is missing: " + n.String("texture") + " (" + n.place() + ")");
        }
        return img;
    };
    r["Text"] = [](SceneObject& o, const TemplateNode& n) -> Component* {
        auto* t = o.AddComponent<Text>();
        ReadGraphic(*t, n);
        t->text = n.String("text");
        t->fontSize = n.Float("fontSize", t->fontSize);
        t->alignment = ParseAnchor(n);
        t->bold = n.Bool("bold", false);
        t->wrap = n.Bool("wrap", true);
        t->lineSpacing = n.Float("lineSpacing", 1);
        t->bestFit = n.Bool("bestFit", false);
        t->minFontSize = n.Float("minFontSize", 0);
        return t;
    };
    r["Button"] = [](SceneObject& o, const TemplateNode& n) -> Component* {
        auto* b = o.AddComponent<Button>();
        b->interactable = n.Bool("interactable", true);
        b->pressedColor = n.ColorValue("pressedColor", b->pressedColor);
        b->normalColor = n.ColorValue("normalColor", b->normalColor);
        // The callback runs after the whole tree is built, so it holds a Handle and tests it
        // rather than keeping the raw pointer. The target's Graphic is looked up at that time too,
        // when its components exist even if it comes later in the document.
        Handle<Button> h(b);
        n.Link("target", [h, place = n.place()](SceneObject* t) {
            if (Button* btn = h.Get()) btn->targetGraphic = t->GetComponent<Graphic>();
        });
        return b;
    };
    r["ScrollRect"] = [](SceneObject& o, const TemplateNode& n) -> Component* {
        auto* s = o.AddComponent<ScrollRect>();
        s->horizontal = n.Bool("horizontal", false);
        s->vertical = n.Bool("vertical", true);
        std::string m = n.String("movement", "Elastic");
        if (m == "Elastic") s->movementType = ScrollRect::MovementType::Elastic;
        else if (m == "Clamped") s->movementType = ScrollRect::MovementType::Clamped;
        else if (m == "Unrestricted") s->movementType = ScrollRect::MovementType::Unrestricted;
        else n.Fail("unknown movement \"" + m + "\"");
        s->elasticity = n.Float("elasticity", s->elasticity);
        s->inertia = n.Bool("inertia", true);
        s->decelerationRate = n.Float("decelerationRate", s->decelerationRate);
        // Both links are optional: without the key nothing is recorded, and the field keeps its
        // initial value.
        Handle<ScrollRect> h(s);
        n.Link("content", [h](SceneObject* t) { if (h.Get()) h.Get()->content = t->transform(); });
        n.Link("viewport", [h](SceneObject* t) { if (h.Get()) h.Get()->viewport = t->transform(); });
        return s;
    };
    r["Mask"] = [](SceneObject& o, const TemplateNode& n) -> Component* {
        auto* m = o.AddComponent<Mask>();
        m->showMaskGraphic = n.Bool("showMaskGraphic", true);
        return m;
    };
    r["CanvasGroup"] = [](SceneObject& o, const TemplateNode& n) -> Component* {
        auto* g = o.AddComponent<CanvasGroup>();
        g->alpha = n.Float("alpha", 1);
        g->blocksRaycasts = n.Bool("blocksRaycasts", true);
        g->interactable = n.Bool("interactable", true);
        return g;
    };
    r["LayoutGroup"] = [](SceneObject& o, const TemplateNode& n) -> Component* {
        auto* l = o.AddComponent<LayoutGroup>();
        std::string k = n.String("kind", "Vertical");
        if (k == "Vertical") l->kind = LayoutGroup::Kind::Vertical;
        else if (k == "Horizontal") l->kind = LayoutGroup::Kind::Horizontal;
        else if (k == "Grid") l->kind = LayoutGroup::Kind::Grid;
        else n.Fail("unknown kind \"" + k + "\"");
        l->spacing = n.Float("spacing", 0);
        l->cellSize = n.Vec2("cellSize", l->cellSize);
        l->gridSpacing = n.Vec2("gridSpacing", l->gridSpacing);
        l->constraintCount = n.Int("columns", 0);
        // The list is read first and serves as fallback for the single keys, so the two can be
        // mixed: "padding": [10, 12, 4] with "paddingTop": 6 gives left 10, right 12, top 6. With
        // [10, 12] alone the top becomes 0. The bottom is set by its own key only.
        if (n.Has("padding")) {
            Vector3 p3 = n.Vec3("padding");   // [left, right, top] or use the four keys
            l->paddingLeft = p3.x;
            l->paddingRight = p3.y;
            l->paddingTop = p3.z;
        }
        l->paddingLeft = n.Float("paddingLeft", l->paddingLeft);
        l->paddingRight = n.Float("paddingRight", l->paddingRight);
        l->paddingTop = n.Float("paddingTop", l->paddingTop);
        l->paddingBottom = n.Float("paddingBottom", l->paddingBottom);
        l->centerChildren = n.Bool("center", true);
        l->fitContent = n.Bool("fitContent", false);
        return l;
    };
    r["ParticleSystem"] = [](SceneObject& o, const TemplateNode& n) -> Component* {
        auto* p = o.AddComponent<ParticleSystem>();
        p->sprite = n.SpriteValue("sprite");
        p->duration = n.Float("duration", p->duration);
        p->loop = n.Bool("loop", false);
        p->burstCount = n.Int("burst", p->burstCount);
        p->rateOverTime = n.Float("rate", 0);
        // Ranges are [min, max] pairs: "lifetime": [0.5, 1.5] sets lifetimeMin 0.5 and lifetimeMax
        // 1.5, and a single number fails in Vec2. The values are stored as given, without sorting,
        // so the smaller one goes first.
        Vector2 life = n.Vec2("lifetime", {p->lifetimeMin, p->lifetimeMax});
        p->lifetimeMin = life.x; p->lifetimeMax = life.y;
        Vector2 speed = n.Vec2("speed", {p->speedMin, p->speedMax});
        p->speedMin = speed.x; p->speedMax = speed.y;
        Vector2 size = n.Vec2("size", {p->sizeMin, p->sizeMax});
        p->sizeMin = size.x; p->sizeMax = size.y;
        Vector2 spin = n.Vec2("spin", {0, 0});
        p->spinMin = spin.x; p->spinMax = spin.y;
        p->startColor = n.ColorValue("color", p->startColor);
        p->palette = n.Colors("palette");
        p->gravity = n.Float("gravity", 0);
        p->spreadDegrees = n.Float("spread", p->spreadDegrees);
        p->direction = n.Float("direction", p->direction);
        p->emitRadius = n.Float("radius", 0);
        p->fadeOut = n.Bool("fadeOut", true);
        p->shrink = n.Bool("shrink", false);
        p->maxParticles = n.Int("maxParticles", p->maxParticles);
        // Read as a signed number and converted modulo 2^32, so -1 becomes 4294967295.
        p->seed = uint32_t(n.Int("seed", 1));
        p->playOnAwake = n.Bool("playOnAwake", false);
        return p;
    };
    r["BoxCollider2D"] = [](SceneObject& o, const TemplateNode& n) -> Component* {
        auto* b = o.AddComponent<BoxCollider2D>();
        b->size = n.Vec2("size", b->size);
        b->offset = n.Vec2("offset", b->offset);
        return b;
    };
    r["Canvas"] = [](SceneObject& o, const TemplateNode& n) -> Component* {
        auto* c = o.AddComponent<Canvas>();
        c->sortingOrder = n.Int("sortingOrder", 0);
        c->referenceResolution = n.Vec2("referenceResolution", c->referenceResolution);
        c->matchWidthOrHeight = n.Float("match", 0);
        return c;
    };
    // Reads playback settings only; no key here names a sound.
    r["AudioSource"] = [](SceneObject& o, const TemplateNode& n) -> Component* {
        auto* a = o.AddComponent<AudioSource>();
        a->SetLoop(n.Bool("loop", false));
        a->SetVolume(n.Float("volume", 1));
        a->SetPitch(n.Float("pitch", 1));
        a->SetMute(n.Bool("mute", false));
        return a;
    };
    r["Camera"] = [](SceneObject& o, const TemplateNode& n) -> Component* {
        auto* c = o.AddComponent<Camera>();
        c->orthographicSize = n.Float("orthographicSize", c->orthographicSize);
        c->backgroundColor = n.ColorValue("background", c->backgroundColor);
        return c;
    };
}

std::string LineColumn(const std::string& text, size_t byte) {
    size_t line = 1, col = 1;
    for (size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}
}  // namespace

// On failure the partial tree is freed with `root`, and `error`, which may be null, gets the text.
// On success `error` is left as it was, so the returned pointer is what tells the outcome.
std::unique_ptr<SceneObject> Template::Parse(const std::string& text, const std::string& fileName, std::string* error) {
    RegisterEngineComponents();
    // Comes before json::parse, so a text refused here reaches neither the parser nor the
    // recursive BuildObject.
    if (std::string why; !JsonDepthWithin(text, &why)) {
        if (error) *error = fileName + ": not valid JSON: " + why;
        return nullptr;
    }
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        // e.byte counts from 1 and LineColumn from 0, hence the step back; 0 is kept, since
        // subtracting would wrap around. This handler must stand before the next one, because
        // parse_error derives from json::exception.
        if (error) *error = fileName + ": not valid JSON at " + LineColumn(text, e.byte ? e.byte - 1 : 0);
        return nullptr;
    } catch (const json::exception& e) {   // a number too large, for one
        if (error) *error = fileName + ": not valid JSON: " + e.what();
        return nullptr;
    }
    Build build;
    auto root = std::make_unique<SceneObject>();
    build.root = root.get();
    try {
        TemplateNode n{&doc, "root", &build};
        if (!doc.is_object()) n.Fail("a template must be a JSON object");
        BuildObject(*root, n);
        // Runs in the order recorded, an object's own components before those of its children. A
        // callback must not record further links, since growing the vector would invalidate this
        // loop.
        for (auto& link : build.links) {
            SceneObject* target = link.path.empty() ? root.get() : root->Find(link.path);
            if (!target) throw TemplateError{link.place + ": no object at \"" + link.path + "\""};
            link.then(target);
        }
    } catch (const TemplateError& e) {
        if (error) *error = fileName + ": " + e.message;
        return nullptr;
    } catch (const json::exception& e) {
        // A JSON library error raised while the tree was read. Exceptions of other types thrown by
        // a reader pass on to the caller, and the tree is freed on the way.
        if (error) *error = fileName + ": " + e.what();
        return nullptr;
    }
    return root;
}

}  // namespace engine
