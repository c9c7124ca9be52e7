/*
 * Draws one mesh with OpenGL ES 3 into an offscreen framebuffer, using an EGL display that needs
 * no window. Creation runs in a fixed order: context, shader program with its constant uniforms,
 * render targets, then vertex and index buffers. After that a frame changes only the three
 * rotation rows, and the last image can be read back from the same framebuffer. The GL calls act
 * on whichever context is current on the calling thread, so drawing, reading and destroying belong
 * on the thread that created the renderer. The scene's mesh and maps are read only during
 * creation, so later changes to them do not reach the picture.
 */
#include "bench/gles_scene.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "pipeline/frame_driver.h"

struct GlRenderer {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint framebuffer = 0, colour = 0, depth = 0, program = 0, buffers[3] = {0, 0, 0};
    // Locations of row[0] to row[2], kept because they are set again for each frame; GL silently
    // ignores writes to -1.
    GLint rowUniform[3] = {-1, -1, -1};
    GLsizei indexCount = 0;
    GlScene scene;
};

namespace {

// Positions go through the program's own row-vector convention and view
// transform, so that both renderers frame the object identically; depth is
// mapped into the clip range with nearer smaller, as in the program.
const char* VertexHeader = R"(#version 300 es
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
uniform vec3 row[3];
uniform vec2 viewSize;
uniform vec2 centre;
uniform float scale;
)";

// With w fixed at 1 there is no perspective. Pixel rows count downwards while clip space points
// up, hence the flip: in a view 980 high, pixel y 0 gives 1 and pixel y 980 gives -1. Halving z
// keeps depths from -2 to 2 inside the clip range; a rotated z of -1 ends at window depth 0.25 and
// 1 at 0.75.
const char* VertexProject = R"(
vec3 project(out vec3 rotatedNormal) {
    vec3 r = position.x * row[0] + position.y * row[1] + position.z * row[2];
    rotatedNormal = normal.x * row[0] + normal.y * row[1] + normal.z * row[2];
    vec2 pixel = r.xy * scale + centre;
    gl_Position = vec4(pixel.x / viewSize.x * 2.0 - 1.0, 1.0 - pixel.y / viewSize.y * 2.0, r.z * 0.5, 1.0);
    return r;
}
)";

// The three pixel lights: diffuse plus an eighth-power highlight, the
// brightest light per channel, as the per-pixel mode shades.
const char* Lighting = R"(
uniform vec3 lightDirection[3];
uniform vec3 lightDiffuse[3];
uniform vec3 lightSpecular[3];
vec3 shade(vec3 n) {
    vec3 acc = vec3(0.0);
    for (int i = 0; i < 3; ++i) {
        float d = dot(lightDirection[i], n);
        float d2 = d * d;
        float d4 = d2 * d2;
        vec3 c = min(d * lightDiffuse[i] + d4 * d4 * lightSpecular[i], vec3(255.0));
        acc = max(acc, c);
    }
    return acc / 255.0;
}
)";

const char* PerPixelVertex = R"(
out vec3 vNormal;
void main() { project(vNormal); }
)";
// Interpolation between vertices shortens the normal, so it is normalized again for each pixel
// before shading.
const char* PerPixelFragment = R"(
in vec3 vNormal;
out vec4 colour;
void main() { colour = vec4(shade(normalize(vNormal)).bgr, 1.0); }
)";

// Shading happens at the vertices and only the colour is interpolated, so a highlight that falls
// inside a triangle is missed.
const char* PerVertexVertex = R"(
out vec3 vColour;
void main() {
    vec3 n;
    project(n);
    vColour = shade(normalize(n));
}
)";
const char* PerVertexFragment = R"(
in vec3 vColour;
out vec4 colour;
void main() { colour = vec4(vColour.bgr, 1.0); }
)";

// The version directive has to be the very first line of the source, and GLSL ES gives floats no
// default precision in fragment shaders.
const char* FragmentHeader = "#version 300 es\nprecision highp float;\n";

// Returns 0, which is never a valid shader name, when compilation fails, with the compiler's log
// (cut to 2047 characters) in error.
GLuint Compile(GLenum kind, const std::string& text, std::string& error) {
    GLuint shader = glCreateShader(kind);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = std::string("shader: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Assembles both stages from the fragments above, placing the lighting code in whichever stage
// shades. Needs a current context and r.scene already filled in.
bool BuildProgram(GlRenderer& r, GlLighting lighting, std::string& error) {
    const bool perPixel = lighting == GlLighting::PerPixel;
    std::string vs = std::string(VertexHeader) + VertexProject + (perPixel ? "" : Lighting) +
                     (perPixel ? PerPixelVertex : PerVertexVertex);
    std::string fs = std::string(FragmentHeader) + (perPixel ? Lighting : "") +
                     (perPixel ? PerPixelFragment : PerVertexFragment);
    GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return false;
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) return false;
    r.program = glCreateProgram();
    glAttachShader(r.program, v);
    glAttachShader(r.program, f);
    glLinkProgram(r.program);
    // A shader that is still attached is only marked here; GL frees it together with the program.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(r.program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(r.program, sizeof log, nullptr, log);
        error = std::string("link: ") + log;
        return false;
    }
    // glUniform calls write to the program in use, so this must come first. The values stay with
    // the program, which is why view and lights are set just once.
    glUseProgram(r.program);
    for (int i = 0; i < 3; ++i) r.rowUniform[i] = glGetUniformLocation(r.program, ("row[" + std::to_string(i) + "]").c_str());
    const GlScene& s = r.scene;
    glUniform2f(glGetUniformLocation(r.program, "viewSize"), static_cast<float>(s.width), static_cast<float>(s.height));
    glUniform2f(glGetUniformLocation(r.program, "centre"), s.centreX, s.centreY);
    glUniform1f(glGetUniformLocation(r.program, "scale"), s.scale);
    // Light colours are passed on a scale of 0 to 255; the shader caps each light at 255 and
    // divides the brightest by 255 at the end.
    for (int i = 0; i < 3; ++i) {
        const PixelLight& l = s.maps->PixelLightTable[i];
        const std::string n = "[" + std::to_string(i) + "]";
        glUniform3fv(glGetUniformLocation(r.program, ("lightDirection" + n).c_str()), 1, l.direction);
        glUniform3fv(glGetUniformLocation(r.program, ("lightDiffuse" + n).c_str()), 1, l.diffuse);
        glUniform3fv(glGetUniformLocation(r.program, ("lightSpecular" + n).c_str()), 1, l.specular);
    }
    return true;
}

// On failure, whatever was obtained so far stays in r for DestroyGlRenderer to release.
bool MakeContext(GlRenderer& r, std::string& error) {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        error = "no eglGetPlatformDisplayEXT";
        return false;
    }
    r.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (r.display == EGL_NO_DISPLAY || !eglInitialize(r.display, &major, &minor)) {
        error = "no surfaceless EGL display";
        return false;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    // A pbuffer configuration is requested explicitly because EGL otherwise looks for one that
    // supports windows.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(r.display, configAttributes, &config, 1, &configs) || configs < 1) {
        error = "no OpenGL ES 3 configuration";
        return false;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    r.context = eglCreateContext(r.display, config, EGL_NO_CONTEXT, contextAttributes);
    // With no surface bound there is no default framebuffer to draw into, so MakeTargets has to
    // supply one.
    if (r.context == EGL_NO_CONTEXT || !eglMakeCurrent(r.display, EGL_NO_SURFACE, EGL_NO_SURFACE, r.context)) {
        error = "no surfaceless OpenGL ES 3 context";
        return false;
    }
    return true;
}

// Leaves its framebuffer bound; clearing, drawing and reading back all rely on that.
void MakeTargets(GlRenderer& r) {
    glGenFramebuffers(1, &r.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, r.framebuffer);
    glGenRenderbuffers(1, &r.colour);
    glBindRenderbuffer(GL_RENDERBUFFER, r.colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, r.scene.width, r.scene.height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, r.colour);
    glGenRenderbuffers(1, &r.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, r.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, r.scene.width, r.scene.height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, r.depth);
    // A context first made current without a surface starts with an empty viewport, so nothing
    // would appear without this call.
    glViewport(0, 0, r.scene.width, r.scene.height);
    glEnable(GL_DEPTH_TEST);
    // Together with the clear depth of 1, the smaller depth wins, and at equal depth the triangle
    // drawn first stays.
    glDepthFunc(GL_LESS);
    glClearColor(0, 0, 0, 1);
    glClearDepthf(1.0f);
}

// Attributes 0 and 1 match the layout locations in VertexHeader. The bindings are left in the
// default vertex array object, so DrawGlFrame need not repeat them.
void Upload(GlRenderer& r) {
    const Mesh& m = *r.scene.mesh;
    glGenBuffers(3, r.buffers);
    glBindBuffer(GL_ARRAY_BUFFER, r.buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.VertexCount * sizeof(Vec3)), m.VertexArray.data(),
                 GL_STATIC_DRAW);
    // Captures the buffer bound at this moment, so each bind must precede its pointer call; the
    // null pointer means offset 0 in that buffer.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vec3), nullptr);
    glEnableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, r.buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.VertexCount * sizeof(Vec3)), m.VertexNormals.data(),
                 GL_STATIC_DRAW);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vec3), nullptr);
    glEnableVertexAttribArray(1);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.buffers[2]);
    // Faces are uploaded byte for byte, so a Face must be exactly three consecutive 32-bit
    // indices, as the GL_UNSIGNED_INT draw expects.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.FaceCount * sizeof(Face)), m.FaceArray.data(),
                 GL_STATIC_DRAW);
    // Counts indices, not triangles: 64,000 triangles give 192,000.
    r.indexCount = static_cast<GLsizei>(m.FaceCount) * 3;
}

}  // namespace

// The environment changes last for the whole process, and with threads at 0 an inherited
// LP_NUM_THREADS stays in force. The caller owns the result and releases it with
// DestroyGlRenderer.
GlRenderer* CreateGlRenderer(const GlScene& scene, GlLighting lighting, int threads, std::string& error) {
    // Mesa reads these when the screen is created: pin the software
    // rasteriser and its thread count before the display exists.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    if (threads > 0) setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
    auto* r = new GlRenderer;
    r->scene = scene;
    if (!MakeContext(*r, error) || !BuildProgram(*r, lighting, error)) {
        DestroyGlRenderer(r);
        return nullptr;
    }
    MakeTargets(*r);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = "incomplete framebuffer";
        DestroyGlRenderer(r);
        return nullptr;
    }
    Upload(*r);
    return r;
}

// Accepts null and half-built renderers, as the failure paths of CreateGlRenderer need. The
// context is unbound first, since EGL defers destroying a current one; buffers, targets and
// program go with it.
void DestroyGlRenderer(GlRenderer* r) {
    if (!r) return;
    if (r->display != EGL_NO_DISPLAY) {
        if (r->context != EGL_NO_CONTEXT) {
            eglMakeCurrent(r->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(r->display, r->context);
        }
        eglTerminate(r->display);
    }
    delete r;
}

// Answers for the current context, not for the argument.
std::string GlRendererName(const GlRenderer* r) {
    (void)r;
    const GLubyte* name = glGetString(GL_RENDERER);
    return name ? reinterpret_cast<const char*>(name) : "unknown";
}

void DrawGlFrame(GlRenderer* r, int32_t angleX, int32_t angleY, int32_t angleZ) {
    const Matrix3 m = RotationFromAngles(angleX, angleY, angleZ);
    for (int i = 0; i < 3; ++i) glUniform3fv(r->rowUniform[i], 1, m.m + 3 * i);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawElements(GL_TRIANGLES, r->indexCount, GL_UNSIGNED_INT, nullptr);
    // GL may merely queue the commands, so without this wait a timing would miss the rasterising.
    glFinish();
}

// Rows of 4-byte pixels satisfy GL's default pack alignment, so they arrive without padding. In a
// view 980 high, GL's row 0 becomes image row 979.
std::vector<uint32_t> ReadGlFrame(GlRenderer* r) {
    const int w = r->scene.width, h = r->scene.height;
    std::vector<uint32_t> rgba(static_cast<size_t>(w) * h), image(rgba.size());
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // The shaders wrote blue into red's place; GL's rows run bottom up.
    for (int y = 0; y < h; ++y) std::memcpy(&image[static_cast<size_t>(h - 1 - y) * w], &rgba[static_cast<size_t>(y) * w], w * 4);
    // Drops the alpha byte, which is full even on cleared pixels, so that background reads as 0.
    for (uint32_t& p : image) p &= 0x00FFFFFF;
    return image;
}
