// How the web views use the graphics hardware, chosen once per process.
//
// The engine draws pages either by itself in software (policy NEVER) or as
// layers composited with GL (its default, ALWAYS), where 2D canvases are drawn
// with GL as well. With a real GPU its defaults are best. With software GL
// (Mesa's llvmpipe, softpipe or swrast) a 2D canvas drawn with GL costs several
// times what it costs in software, and even with canvases drawn in software,
// compositing through software GL gives fewer frames at more CPU per frame
// than NEVER on canvas and WebGL pages alike (bench/game_race.sh); it only
// hands keys to the page sooner. So with software GL: NEVER (kSoftwareComposited
// selects the other). Without GL there is nothing to composite with: NEVER.
// The same choice holds for every view: a composited view does show inside the
// translucent launcher, with or without a compositing manager.
//
// What GL the engine gets: it renders with EGL on the GPU's render node (the
// web process draws into buffers of its own, not through the X server), so
// the probe asks EGL for its devices. The device that would be used is probed
// further, with a small context whose GL renderer name tells a real GPU from a
// software renderer on a render node; without any such device the GL is
// Mesa's software device, found without loading a driver, or there is none.
// The library is the one the engine loads anyway (libEGL), opened at run time
// so that a system without it simply has no GL.
//
// LUMO_GL=0 forces NEVER, LUMO_GL=1 the engine's defaults. With LUMO_DEBUG set,
// the choice and the reason go to stderr.
#include "runtime/drivers/gtk/gtk_web_engine.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace rt::gtk {

namespace {

enum class GlKind { None, Software, Hardware };

struct GlProbe {
    GlKind kind = GlKind::None;
    std::string why;
};

// With software GL: false, the engine draws pages by itself (NEVER); true,
// composited with 2D canvases drawn in software.
constexpr bool kSoftwareComposited = false;

bool SoftwareRendererName(const char* renderer)
{
    if (!renderer)
        return false;
    std::string name(renderer);
    for (char& c : name)
        c = static_cast<char>(g_ascii_tolower(c));
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (name.find(soft) != std::string::npos)
            return true;
    return false;
}

bool HasExtension(const char* list, const char* name)
{
    if (!list)
        return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        const bool starts = p == list || p[-1] == ' ';
        if (starts && (p[n] == ' ' || p[n] == '\0'))
            return true;
    }
    return false;
}

// The GL renderer's name of one EGL device, from a small context without a
// surface; empty when any step fails.
std::string DeviceRenderer(void* lib, EGLDeviceEXT device)
{
    auto getProc = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(dlsym(lib, "eglGetProcAddress"));
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(getProc("eglGetPlatformDisplayEXT"));
    auto initialize = reinterpret_cast<PFNEGLINITIALIZEPROC>(dlsym(lib, "eglInitialize"));
    auto terminate = reinterpret_cast<PFNEGLTERMINATEPROC>(dlsym(lib, "eglTerminate"));
    auto queryString = reinterpret_cast<PFNEGLQUERYSTRINGPROC>(dlsym(lib, "eglQueryString"));
    auto bindApi = reinterpret_cast<PFNEGLBINDAPIPROC>(dlsym(lib, "eglBindAPI"));
    auto chooseConfig = reinterpret_cast<PFNEGLCHOOSECONFIGPROC>(dlsym(lib, "eglChooseConfig"));
    auto createContext = reinterpret_cast<PFNEGLCREATECONTEXTPROC>(dlsym(lib, "eglCreateContext"));
    auto destroyContext = reinterpret_cast<PFNEGLDESTROYCONTEXTPROC>(dlsym(lib, "eglDestroyContext"));
    auto createPbuffer = reinterpret_cast<PFNEGLCREATEPBUFFERSURFACEPROC>(dlsym(lib, "eglCreatePbufferSurface"));
    auto destroySurface = reinterpret_cast<PFNEGLDESTROYSURFACEPROC>(dlsym(lib, "eglDestroySurface"));
    auto makeCurrent = reinterpret_cast<PFNEGLMAKECURRENTPROC>(dlsym(lib, "eglMakeCurrent"));
    if (!getPlatformDisplay || !initialize || !terminate || !queryString || !bindApi || !chooseConfig ||
        !createContext || !destroyContext || !createPbuffer || !destroySurface || !makeCurrent)
        return {};

    // A display of the device itself: the engine's displays (of the window
    // system or of the render node) are others, so ending this one at the end
    // leaves them alone.
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (display == EGL_NO_DISPLAY || !initialize(display, &major, &minor))
        return {};
    std::string renderer;
    const char* extensions = queryString(display, EGL_EXTENSIONS);
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                    EGL_NONE};
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    const EGLint pbufferAttribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (bindApi(EGL_OPENGL_ES_API) && chooseConfig(display, configAttribs, &config, 1, &configs) && configs > 0) {
        EGLContext context = createContext(display, config, EGL_NO_CONTEXT, contextAttribs);
        if (context != EGL_NO_CONTEXT) {
            EGLSurface surface = EGL_NO_SURFACE;
            if (!HasExtension(extensions, "EGL_KHR_surfaceless_context"))
                surface = createPbuffer(display, config, pbufferAttribs);
            if (makeCurrent(display, surface, surface, context)) {
                using GetString = const unsigned char* (*)(unsigned);
                auto getString = reinterpret_cast<GetString>(getProc("glGetString"));
                constexpr unsigned kGlRenderer = 0x1F01;
                const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
                if (name)
                    renderer = reinterpret_cast<const char*>(name);
                makeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            }
            if (surface != EGL_NO_SURFACE)
                destroySurface(display, surface);
            destroyContext(display, context);
        }
    }
    terminate(display);
    return renderer;
}

GlProbe ProbeGl()
{
    void* lib = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return {GlKind::None, "no EGL library"};
    GlProbe out{GlKind::None, "EGL lists no device"};
    auto getProc = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(dlsym(lib, "eglGetProcAddress"));
    auto queryString = reinterpret_cast<PFNEGLQUERYSTRINGPROC>(dlsym(lib, "eglQueryString"));
    const char* clientExtensions = queryString ? queryString(EGL_NO_DISPLAY, EGL_EXTENSIONS) : nullptr;
    auto queryDevices = getProc ? reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(getProc("eglQueryDevicesEXT")) : nullptr;
    auto deviceString =
        getProc ? reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(getProc("eglQueryDeviceStringEXT")) : nullptr;
    if (!queryDevices || !deviceString || !HasExtension(clientExtensions, "EGL_EXT_device_enumeration")) {
        out.why = "EGL cannot list its devices";
        dlclose(lib);
        return out;
    }
    constexpr EGLint kMaxDevices = 16;
    EGLDeviceEXT devices[kMaxDevices];
    EGLint count = 0;
    if (!queryDevices(kMaxDevices, devices, &count))
        count = 0;
    // The device the engine would render with: the first with a render node,
    // else the first that is not Mesa's software device (a driver that does
    // not name its node).
    bool software = false;
    EGLDeviceEXT gpu = nullptr;
    std::string node;
    for (EGLint i = 0; i < count; ++i) {
        const char* extensions = deviceString(devices[i], EGL_EXTENSIONS);
        if (HasExtension(extensions, "EGL_MESA_device_software")) {
            software = true;
            continue;
        }
        const char* renderNode = HasExtension(extensions, "EGL_EXT_device_drm_render_node")
                                     ? deviceString(devices[i], EGL_DRM_RENDER_NODE_FILE_EXT)
                                     : nullptr;
        if (renderNode && (!gpu || node.empty())) {
            gpu = devices[i];
            node = renderNode;
        } else if (!gpu) {
            gpu = devices[i];
        }
    }
    const std::string where = node.empty() ? std::string("a device without a render node") : "render node " + node;
    if (gpu) {
        const std::string renderer = HasExtension(clientExtensions, "EGL_EXT_platform_device")
                                         ? DeviceRenderer(lib, gpu)
                                         : std::string();
        if (renderer.empty())
            out = {GlKind::Hardware, where + " (its renderer could not be named)"};
        else if (SoftwareRendererName(renderer.c_str()))
            out = {GlKind::Software, where + " draws with " + renderer};
        else
            out = {GlKind::Hardware, renderer + " on " + where};
    } else if (software) {
        out = {GlKind::Software, "no render node, only Mesa's software device"};
    }
    dlclose(lib);
    return out;
}

struct Choice {
    // False: the engine's own settings stay as they are.
    bool set = false;
    WebKitHardwareAccelerationPolicy policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    bool canvasAccelerated = true;
    const char* name = "";
    std::string why;
};

Choice Decide()
{
    Choice never{true, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, false, "never", ""};
    Choice defaults{false, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS, true, "engine-defaults", ""};
    Choice canvasOff{true, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS, false, "always-canvas-off", ""};

    const char* forced = g_getenv("LUMO_GL");
    if (forced && std::strcmp(forced, "0") == 0) {
        never.why = "LUMO_GL=0";
        return never;
    }
    if (forced && std::strcmp(forced, "1") == 0) {
        defaults.why = "LUMO_GL=1";
        return defaults;
    }
    GlProbe gl = ProbeGl();
    if (forced && *forced)
        gl.why += "; LUMO_GL=" + std::string(forced) + " is neither 0 nor 1";
    switch (gl.kind) {
    case GlKind::Hardware:
        defaults.why = "hardware GL: " + gl.why;
        return defaults;
    case GlKind::Software:
        if (kSoftwareComposited) {
            canvasOff.why = "software GL: " + gl.why;
            return canvasOff;
        }
        never.why = "software GL: " + gl.why;
        return never;
    case GlKind::None:
        break;
    }
    never.why = "no GL: " + gl.why;
    return never;
}

const Choice& TheChoice()
{
    static const Choice choice = [] {
        Choice c = Decide();
        if (g_getenv("LUMO_DEBUG"))
            std::fprintf(stderr, "lumo: web acceleration: %s (%s)\n", c.name, c.why.c_str());
        return c;
    }();
    return choice;
}

}  // namespace

void ChooseWebAcceleration() { TheChoice(); }

void ApplyWebAcceleration(WebKitSettings* settings)
{
    const Choice& choice = TheChoice();
    if (!choice.set)
        return;
    webkit_settings_set_hardware_acceleration_policy(settings, choice.policy);
    if (choice.policy == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER)
        return;
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (g_strcmp0(webkit_feature_get_identifier(feature), "CanvasUsesAcceleratedDrawing") == 0)
            webkit_settings_set_feature_enabled(settings, feature, choice.canvasAccelerated);
    }
    webkit_feature_list_unref(features);
}

}  // namespace rt::gtk
