// Shaders of the channel windows: one quad over the whole window, textured with the channel's picture.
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

uniform sampler2D picture;  // point sampled
varying vec2 uv;

void main() {
    // The pictures are BGRA bytes uploaded as RGBA texels. The window shows no transparency.
    gl_FragColor = vec4(texture2D(picture, uv).bgr, 1.0);
}

#endif
