// Shaders of the channel windows: one quad over the whole window, textured with the channel's picture (BGRA) or,
// with PLANES defined, coloured from its YUV planes.
//
// The program compiles this file twice, first with VSMain defined (the vertex stage), then with PSMain defined
// (the pixel stage), and puts nothing else in front of it, so the file must not start with a #version line.
// GLSL 1.00/1.10 so that it runs on OpenGL 2 and OpenGL ES 2 alike.

#ifdef GL_ES
precision mediump float;
#endif

#if defined(VSMain)

attribute vec2 position;  // clip space, the quad covers -1 to 1
attribute vec2 texcoord;  // v = 0 is the picture's first row
varying vec2 uv;

void main() {
    uv = texcoord;
    gl_Position = vec4(position, 0.0, 1.0);
}

#elif defined(PSMain)

varying vec2 uv;

#if defined(PLANES)

// The decoder's 8-bit 4:2:0 planes, one byte a texel, point sampled; the chroma planes are half the size each
// way. Converted with the matrix the video thread's conversion uses: BT.601, limited range.
uniform sampler2D planeY;
uniform sampler2D planeU;
uniform sampler2D planeV;

void main() {
    float y = 1.164384 * (texture2D(planeY, uv).r - 16.0 / 255.0);
    float u = texture2D(planeU, uv).r - 128.0 / 255.0;
    float v = texture2D(planeV, uv).r - 128.0 / 255.0;
    gl_FragColor = vec4(clamp(vec3(y + 1.596027 * v, y - 0.391762 * u - 0.812968 * v, y + 2.017232 * u), 0.0, 1.0),
                        1.0);
}

#else

uniform sampler2D picture;  // point sampled

void main() {
    // The pictures are BGRA bytes uploaded as RGBA texels. The window shows no transparency.
    gl_FragColor = vec4(texture2D(picture, uv).bgr, 1.0);
}

#endif

#endif
