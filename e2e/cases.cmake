# The end-to-end cases: e2e_case(ARCH NAME PLAYER-ARGUMENTS...), and the other case
# functions of CMakeLists.txt; e2e_drawn_by(copy|quad|present[,WAY@FRAME...] ...) names
# the way the frames of a case must be drawn (on wined3d, from Wine's Direct3D 9 call
# trace). The checker
# computes each case's expected picture from the same arguments. The player's
# defaults: --window 800x600 --video 640x480 --frames 30 --fps 0 --renderer vmr9.
# On the system's renderer (vmr9) no case may re-create the device: a margin
# request there comes at an unchanged window size.

# Rotations 0, 90, 180, 270 and 45 (drawn as 0); 4:3 and 16:9 videos; windows
# wider and taller than the picture.
e2e_case(win64 r0-4x3-wide         --rotation 0   --video 640x480  --window 1000x500 --frames 10)
e2e_drawn_by(copy e2e_case win64 r0-16x9-tall --rotation 0 --video 1280x720 --window 640x640 --frames 10)
e2e_case(win64 r90-4x3             --rotation 90  --video 640x480  --window 800x600  --frames 10)
e2e_case(win64 r90-16x9-wide       --rotation 90  --video 1280x720 --window 1000x500 --frames 10)
e2e_case(win64 r180-16x9           --rotation 180 --video 1280x720 --window 800x600  --frames 10)
e2e_case(win64 r180-4x3-tall       --rotation 180 --video 640x480  --window 500x700  --frames 10)
e2e_case(win64 r270-4x3-tall       --rotation 270 --video 640x480  --window 480x800  --frames 10)
e2e_case(win64 r270-16x9           --rotation 270 --video 1280x720 --window 800x600  --frames 10)
e2e_case(win64 r45-as-0            --rotation 45  --video 640x480  --window 700x700  --frames 10)
e2e_case(win64 odd-sizes           --rotation 90  --video 322x242  --window 517x333  --frames 10)

# Margins: 0, 100 and more than the window's height at 90 and 270; a margin at 0
# degrees has no effect.
e2e_case(win64 r90-margin0         --rotation 90  --margin 0   --frames 10)
e2e_case(win64 r90-margin100       --rotation 90  --margin 100 --frames 10)
e2e_case(win64 r90-margin-over     --rotation 90  --margin 700 --frames 10)
e2e_case(win64 r270-margin0        --rotation 270 --margin 0   --frames 10)
e2e_case(win64 r270-margin100      --rotation 270 --margin 100 --window 600x800 --frames 10)
e2e_case(win64 r270-margin-over    --rotation 270 --margin 9999 --frames 10)
e2e_case(win64 r0-margin-no-effect --rotation 0   --margin 150 --frames 10)

# A margin request at the size the surfaces were made for: taken up at once, no new device.
e2e_case(win64 margin-request      --rotation 90  --margin 0 --frames 20 --margin-request 120@10)

# A resize with no margin request: the back buffer is stretched over the new
# client area and the aspect compensation keeps the picture's proportions.
e2e_case(win64 resize-r0-wider     --rotation 0   --video 1280x720 --window 800x450 --frames 20 --resize 960x450@10)
e2e_case(win64 resize-r90-margin   --rotation 90  --margin 60 --window 600x800 --frames 20 --resize 800x600@8)
e2e_case(win64 resize-r270-smaller --rotation 270 --margin 40 --frames 20 --resize 500x400@5 --resize 640x560@12)

# A frame rate: the renderer's clock paces the time-stamped frames.
e2e_case(win64 fps30               --rotation 180 --frames 15 --fps 30)

# A resize followed by a margin request: the device is made anew for the new
# client area (the scripted renderer allocates its surfaces again).
e2e_case(win64 scripted-recreate-r90  --renderer scripted --rotation 90 --margin 40 --frames 10 --resize 640x480@5 --margin-request 100@5)
e2e_case(win64 scripted-recreate-late --renderer scripted --rotation 270 --frames 12 --resize 900x700@3 --margin-request 80@8)
e2e_case(win64 scripted-recreate-last --renderer scripted --rotation 0 --video 1280x720 --frames 6 --resize 700x700@5 --margin-request 10@5)
e2e_case(win64 scripted-resize-truncation --renderer scripted --rotation 0 --video 640x360 --aspect 16x9 --window 800x450 --frames 8 --resize 960x450@4)

# YUY2 frames, which the library converts itself where the device has what its pixel
# shader needs: offscreen surfaces in system memory, each frame drawn in one pass
# through the shader, upright and turned.
e2e_drawn_by(${VEXTURN_E2E_YUV_WAY} e2e_case win64 scripted-yuy2 --renderer scripted --format yuy2 --rotation 0
             --frames 6)
e2e_drawn_by(${VEXTURN_E2E_YUV_WAY} e2e_case win64 scripted-yuy2-r270 --renderer scripted --format yuy2
             --rotation 270 --margin 100 --frames 6)

# The renderer's other requests, on the scripted renderer. Each case reads the
# platform's answers about its format first and expects the frames to be drawn
# from textures, converted through the copy texture, or the documented failure;
# the quadrants are compared pixel by pixel (a YUV format's colours against the
# checker's own conversion), and with several buffers the marker
# of the last one drawn must be on screen.
# Three buffers in turn, a resize and a margin request in between: the new device
# gets all three again, and the third buffer is the last one drawn.
e2e_case(win64 scripted-buffers3   --renderer scripted --buffers 3 --min-buffers 2 --rotation 90 --margin 40 --frames 12 --resize 640x480@5 --margin-request 100@5)
# Mixing mode: render-target textures in the display's format; refused, they
# have no fallback and the allocation's failure is the helper's.
e2e_case(win64 scripted-mixing-r0   --renderer scripted --mixing --buffers 2 --rotation 0 --window 640x480 --frames 6)
e2e_case(win64 scripted-mixing-r270 --renderer scripted --mixing --rotation 270 --margin 100 --frames 6)
e2e_case(win64 scripted-mixing-refused --renderer scripted --mixing --refuse-render-targets --frames 6)
# The decoders' formats as offscreen surfaces (rgb32 and yuy2 above), one rotation each;
# the YUV ones drawn through the library's shader.
e2e_drawn_by(${VEXTURN_E2E_YUV_WAY} e2e_case win64 scripted-yv12-r0 --renderer scripted --format yv12 --rotation 0
             --frames 6)
e2e_drawn_by(${VEXTURN_E2E_YUV_WAY} e2e_case win64 scripted-nv12-r90 --renderer scripted --format nv12 --rotation 90
             --margin 60 --frames 6)
e2e_drawn_by(${VEXTURN_E2E_YUV_WAY} e2e_case win64 scripted-uyvy-r180 --renderer scripted --format uyvy
             --rotation 180 --frames 6)
e2e_case(win64 scripted-rgb24-r270  --renderer scripted --format rgb24 --rotation 270 --window 480x640 --frames 6)
e2e_case(win64 scripted-rgb565-r90  --renderer scripted --format rgb565 --rotation 90 --window 480x640 --frames 6)
e2e_case(win64 scripted-x8r8g8b8-r180 --renderer scripted --format x8r8g8b8 --rotation 180 --window 640x480 --frames 6)

# LoadVexturn's answers: a handle that is not a window, a null renderer.
e2e_case(win64 attach-invalid-window --invalid-window)
e2e_case(win64 attach-null-renderer  --renderer none)

# Video files through the system's graph builder (RenderFile): Wine's splitters and
# its GStreamer decoders, none of them ours; every file holds 30 frames of the test
# pattern (e2e/media/make_media.sh). Every YUV file's picture must show, where it is
# flat, the checker's own conversion of ffmpeg's decode of the same file within 3
# levels per channel, with the colour space the host sets or the one its size implies
# (BT.601 for SD, BT.709 for HD, limited range); Motion JPEG is full range, which the
# renderer cannot tell, so its cases set it (--color-space auto,full). The decoders
# give YV12, which the library asks for as offscreen surfaces in system memory and
# converts itself; RGB32 becomes a texture, RGB24 cannot be one and falls back to
# offscreen surfaces with a copy texture.
e2e_file_case(win64 file-h264-r0               h264-640x360.mp4   640x360   30 SURFACES YV12 --rotation 0)
e2e_file_case(win64 file-mpeg4-r90-margin100   mpeg4-480x360.avi  480x360   30 --rotation 90 --margin 100)
e2e_file_case(win64 file-mjpeg-r180            mjpeg-320x240.avi  320x240   30 --color-space auto,full --rotation 180
              --window 640x480)
e2e_file_case(win64 file-vp8-r270-margin100    vp8-400x300.webm   400x300   30 --rotation 270 --margin 100 --window 600x800)
e2e_file_case(win64 file-rgb32-r90-margin60    rgb32-320x240.avi  320x240   30 --rotation 90 --margin 60)
e2e_file_case(win64 file-yuy2-r180             yuy2-320x240.avi   320x240   30 SURFACES YUY2 --rotation 180)
# Scaled YV12 frames: converted and scaled in the one draw through the library's
# shader. The file is HD and BT.709, as the size implies.
e2e_drawn_by(${VEXTURN_E2E_YUV_WAY} e2e_file_case win64 file-1080p-in-640x480 h264-bt709-1920x1080.mp4 1920x1080 30 --rotation 0
             --window 640x480)
e2e_file_case(win64 file-h264-odd-window-r270  h264-640x360.mp4   640x360   30 --rotation 270 --margin 40 --window 517x333)
# At the file's own pace (15 frames a second) the player stops the graph after 10 frames.
e2e_file_case(win64 file-h264-10-frames        h264-640x360.mp4   640x360   30 --rotation 90 --frames 10 --realtime)
# A file with sound on a machine without a sound device: the graph builder leaves
# the sound out (VFW_S_PARTIAL_RENDER) and the video plays.
e2e_file_case(win64 file-h264-sound            h264-sound-640x360.mp4 640x360 30 --rotation 0)
e2e_file_case(win64 file-rgb24-r0              rgb24-320x240.avi  320x240   30 SURFACES R8G8B8 --rotation 0)

# Files the player refuses with one line and a failing exit code: no such file,
# not a video, no video stream (no sound device here: the builder cannot render it,
# 0x80040218; with one, the sound plays and the VMR-9's pin stays unconnected, 0x80040209).
e2e_file_refused(win64 file-missing            missing.mp4        0x80070002)
e2e_file_refused(win64 file-undecodable        undecodable.avi    0x80040218)
e2e_file_refused(win64 file-no-video           sound-only.wav     0x80040218,0x80040209)

# The 32-bit DLL and player under Wine's 32-bit runtime.
e2e_case(win32 r0                  --rotation 0  --video 1280x720 --window 800x600 --frames 10)
e2e_case(win32 r90-margin100       --rotation 90 --margin 100 --frames 10)
e2e_case(win32 margin-request      --rotation 270 --frames 12 --margin-request 50@6)
e2e_case(win32 scripted-recreate-r90 --renderer scripted --rotation 90 --margin 40 --frames 10 --resize 640x480@5 --margin-request 100@5)
e2e_case(win32 attach-invalid-window --invalid-window)
e2e_case(win32 scripted-buffers3   --renderer scripted --buffers 3 --rotation 270 --frames 12 --resize 700x500@4 --margin-request 30@4)
e2e_case(win32 scripted-yv12-r90   --renderer scripted --format yv12 --rotation 90 --margin 100 --frames 6)
e2e_file_case(win32 file-h264-r270-margin100   h264-640x360.mp4   640x360   30 --rotation 270 --margin 100)
e2e_file_case(win32 file-mjpeg-r90             mjpeg-320x240.avi  320x240   30 --color-space auto,full --rotation 90)

# Turns at run time (VexturnRotate) with a margin: each picture as the rotation it
# ends at draws it, on the device the playback began with.
e2e_case(win64 rotate-0-to-90      --rotation 0  --margin 100 --frames 16 --rotate 90@8)
e2e_case(win64 rotate-90-to-0      --rotation 90 --margin 100 --frames 16 --rotate 0@8)
e2e_case(win64 rotate-90-0-270     --rotation 90 --margin 100 --frames 24 --rotate 0@8 --rotate 270@16)
e2e_case(win32 rotate-90-0-270     --rotation 90 --margin 100 --frames 24 --rotate 0@8 --rotate 270@16)

# The window's repaints (VexturnRepaint on WM_PAINT and after every resize) while
# frames are presented: the picture stays right and every repaint succeeds.
e2e_case(win64 repaint-while-playing --rotation 90 --margin 60 --frames 20 --resize 1000x500@8 --resize 700x700@14 --repaint)

# The window's thread sends every request (VexturnResize, VexturnRotate, VexturnSetLayout,
# VexturnSetColorSpace, each repeating the values in force) about once a millisecond
# while the renderer presents expensive frames back to back: a 1920x1080 picture turned, as fast
# as the renderer takes it, for a couple of seconds. Each export's slowest call is
# judged; the picture is the one without the requests.
e2e_case(win64 request-storm --rotation 90 --video 1920x1080 --window 600x800 --frames 240 --request-storm)
e2e_case(win32 request-storm --rotation 90 --video 1920x1080 --window 600x800 --frames 240 --request-storm)

# Paused, the window resized, repainted (VexturnRepaint after the resize and on
# WM_PAINT): the screenshot taken while the graph is still paused shows the last
# frame right for the new size, the back buffer stretched over it.
e2e_case(win64 pause-resize-repaint  --rotation 90 --margin 60 --frames 14 --pause 0.5@8 --resize 1000x500@8 --repaint --paused-screenshot)
e2e_case(win32 pause-resize-repaint  --rotation 270 --margin 40 --video 1280x720 --frames 14 --pause 0.5@8 --resize 640x760@8 --repaint --paused-screenshot)
# The same on real files through the graph builder, as fast as the renderer takes
# the frames (a clock would drop late ones on a loaded machine, and the host's
# events of the frames never presented would not run). The host's events come once
# that many frames have been presented, possibly after the last: with --repaint a
# turn is drawn at once by a repaint, and so whether or not a frame follows it.
e2e_file_case(win64 file-rotate-90-to-0       h264-640x360.mp4 640x360 30 --rotation 90 --margin 100 --rotate 0@10 --repaint)
e2e_file_case(win64 file-rotate-90-0-270      h264-640x360.mp4 640x360 30 --rotation 90 --margin 100 --rotate 0@8 --rotate 270@18 --repaint)
e2e_file_case(win64 file-pause-resize-repaint h264-640x360.mp4 640x360 30 --rotation 90 --margin 60 --pause 0.5@12 --resize 1000x500@12 --repaint --paused-screenshot)
e2e_file_case(win32 file-rotate-90-0-270      mjpeg-320x240.avi 320x240 30 --color-space auto,full --rotation 90
              --margin 100 --rotate 0@8 --rotate 270@18 --repaint)
e2e_file_case(win32 file-pause-resize-repaint mjpeg-320x240.avi 320x240 30 --color-space auto,full --rotation 270
              --margin 40 --pause 0.5@12 --resize 640x760@12 --repaint --paused-screenshot)

# Pixel for pixel: a video at its own size in a window of that size (turned at 90 and
# 270) must show its source exactly, every texel on its own pixel (the stills and
# their videos: e2e/media/make_stills.sh). Uncompressed RGB32 is compared with the
# still itself; lossless H.264, which arrives as YV12 with its chroma halved, with the
# checker's own BT.601 conversion of ffmpeg's raw decode of the file, its chroma
# interpolated (e2e_reference_options: converted), turned likewise, every channel
# within 3 levels (measured: the test card's worst 3, mean 0.035; the checkerboard,
# which has no chroma, exact; the same on wined3d and DXVK at every rotation).
foreach(still checkerboard testcard)
  foreach(rotation 0 90 180 270)
    if(rotation EQUAL 90 OR rotation EQUAL 270)
      set(window 480x640)
    else()
      set(window 640x480)
    endif()
    # Upright, the RGB32 picture is copied onto the back buffer from its texture;
    # turned, it is drawn as the quad. The YV12 frames are drawn through the
    # library's shader at every rotation.
    if(rotation EQUAL 0)
      set(drawn copy)
    else()
      set(drawn quad)
    endif()
    e2e_drawn_by(${drawn} e2e_pixel_case win64 pixels-${still}-rgb32-r${rotation} ${still}-640x480
                 ${still}-640x480-rgb32.avi 640x480 15 --rotation ${rotation} --window ${window})
    e2e_drawn_by(${VEXTURN_E2E_YUV_WAY} e2e_pixel_case win64 pixels-${still}-h264-r${rotation} converted
                 ${still}-640x480-h264.mp4 640x480 15 --rotation ${rotation} --window ${window})
  endforeach()
endforeach()
# Letterboxed: 640x360 in 640x480 keeps its own size, with white bands of 60 whole rows.
e2e_drawn_by(copy e2e_pixel_case win64 pixels-letterbox-rgb32 testcard-640x360 testcard-640x360-rgb32.avi 640x360 15
             --window 640x480)
# Scaled by each way of drawing: 640x480 in 800x600 (1.25 times), copied onto the back
# buffer upright, drawn as the quad upside down, each against the still scaled
# bilinearly by the checker. The bound is twice the mean error measured before upright
# pictures were copied (both then drawn as the quad, on wined3d and DXVK alike:
# 0.025 per channel, the worst pixel 1 level off).
e2e_drawn_by(copy e2e_bilinear_case win64 bilinear-testcard-rgb32-r0 testcard-640x480 testcard-640x480-rgb32.avi
             640x480 15 0.05 --rotation 0 --window 800x600)
e2e_drawn_by(quad e2e_bilinear_case win64 bilinear-testcard-rgb32-r180 testcard-640x480 testcard-640x480-rgb32.avi
             640x480 15 0.05 --rotation 180 --window 800x600)
# Filling a window 10 rows shorter than a YUV file: 5 rows cut at the top and at the
# bottom, an odd offset into the picture's 4:2:0 chroma, drawn through the library's
# shader. Compared with the checker's own conversion of the file (converted), laid out
# the same way; the bound is a twentieth of a level (measured: 0.035 on wined3d and
# DXVK alike, the worst pixel 3 levels off).
e2e_drawn_by(${VEXTURN_E2E_YUV_WAY} e2e_bilinear_case win64 fill-h264-odd-crop converted testcard-640x480-h264.mp4
             640x480 15 0.05 --fit fill --window 640x470)

# A scaled upright picture that covers the whole window (no band, no strip), against
# the source scaled bilinearly by the checker, within the bound of the bilinear cases,
# and against the renderer's own presenter's window showing the same texels
# (--source-rect). That presenter copies the frame into a back buffer of the video's
# size and has Present stretch it over the window: where its window is itself within
# the bilinear bound, every channel of vexturn's must be within 1 level of it; where it
# is not (DXVK's Present samples the nearest texel), both figures are printed and not
# judged. vexturn leaves such a picture to Present only where its allocator is asked to,
# so the RGB32 ones are copied onto the back buffer. The RGB32 test card filled (rows 60
# to 420 shown over 800x450) and stretched (640x480 over 1000x500).
e2e_reference(win64 testcard-fill-800x450 testcard-640x480-rgb32.avi --presenter builtin --window 800x450
              --source-rect 0,60,640,420)
e2e_drawn_by(copy e2e_window_case win64 scaled-fill-testcard-rgb32 WINDOW testcard-fill-800x450
             SOURCE testcard-640x480 BOUND 0.05 FILE testcard-640x480-rgb32.avi SIZE 640x480 FRAMES 15
             --fit fill --window 800x450)
e2e_reference(win64 testcard-stretch-1000x500 testcard-640x480-rgb32.avi --presenter builtin --window 1000x500
              --source-rect 0,0,640,480)
e2e_drawn_by(copy e2e_window_case win64 scaled-stretch-testcard-rgb32 WINDOW testcard-stretch-1000x500
             SOURCE testcard-640x480 BOUND 0.05 FILE testcard-640x480-rgb32.avi SIZE 640x480 FRAMES 15
             --fit stretch --window 1000x500)
# Switched while playing: the test pattern filled into 800x450, letterboxed before frame
# 8 (bands) and filled again before frame 16, the player holding each frame until the
# host's call before it is made. Every frame presented once, each copied with the
# layout of its own frame, the last window as the renderer's own presenter shows the
# fill. (Where the allocator leaves the fill to Present, the ways are
# present,copy@8,present@16.)
e2e_reference_run(win64 pattern-640x480 --presenter builtin --window 640x480 --frames 5)
e2e_reference_run(win64 pattern-fill-800x450 --presenter builtin --window 800x450 --source-rect 0,60,640,420 --frames 5)
e2e_drawn_by(copy e2e_window_case win64 scaled-switch-fill-letterbox-fill
             WINDOW pattern-fill-800x450 SOURCE reference:pattern-640x480 BOUND 0.05
             --fit fill --window 800x450 --frames 24 --layout fit=letterbox@8 --layout fit=fill@16)
# A scaled upright YUV picture is never left to Present (Wine's Direct3D 9 scales a
# converted YUV surface wrongly when it presents it): the H.264 test card arrives as
# YV12 surfaces, stretched over 1000x500, converted and scaled in the one draw through
# the library's shader; against the checker's own conversion of the file at the
# video's own size (converted) scaled bilinearly. The renderer's own presenter's window
# is no reference: it shows the device's conversion. The shader filters the planes
# where the picture lands, the reference filters the converted RGB picture again, so
# the two part along colour edges: measured 0.175 mean per channel (the worst pixel 55
# off) on wined3d and DXVK alike; the bound is twice that.
e2e_drawn_by(${VEXTURN_E2E_YUV_WAY} e2e_bilinear_case win64 scaled-stretch-testcard-h264 converted
             testcard-640x480-h264.mp4 640x480 15 0.35 --fit stretch --window 1000x500)

# The 32-bit DLL, turned.
e2e_pixel_case(win32 pixels-testcard-rgb32-r270 testcard-640x480 testcard-640x480-rgb32.avi 640x480 15
               --rotation 270 --window 480x640)

# The host's everyday actions on real files while the graph runs, each once the
# frames before it are presented, with frames drawn after it before the screenshot:
# stop and run, pause, a seek back to the start (the file then plays from its first
# frame again), minimise and restore; on the 32-bit DLL and player too.
e2e_file_case(win64 file-stop-run       h264-640x360.mp4  640x360 30 --rotation 90 --margin 60 --frames 20 --stop-run @8)
e2e_file_case(win64 file-pause          mpeg4-480x360.avi 480x360 30 --rotation 270 --frames 20 --pause 0.3@8)
e2e_file_case(win64 file-seek-start     vp8-400x300.webm  400x300 30 --rotation 180 --frames 28 --seek-start @20)
e2e_file_case(win64 file-minimize       mjpeg-320x240.avi 320x240 30 --color-space auto,full --rotation 0 --window 640x480 --frames 20 --minimize @8)
e2e_file_case(win32 file-pause          mjpeg-320x240.avi 320x240 30 --color-space auto,full --rotation 90 --margin 60 --frames 20 --pause 0.3@8)
# The window destroyed while the graph runs: the frames after it answer that the
# window is gone, and the player tears the graph down and ends by itself (the test
# pattern stops before the frame named, so exactly 8 frames come before it).
e2e_case(win64 host-close-window        --rotation 90 --frames 20 --close-window @8)
# The host's colour space, right after LoadVexturn and again while playing (with a
# repaint after it): every call answers S_OK (a failure gives the player exit code
# 1), and RGB frames are never converted, so the picture is the one without them.
e2e_case(win64 host-color-space --rotation 90 --margin 100 --frames 16 --color-space bt709,full
         --color-space bt601,limited@8 --repaint)
e2e_case(win32 host-color-space --rotation 90 --margin 100 --frames 16 --color-space auto,full
         --color-space bt709,auto@8 --repaint)
e2e_file_case(win64 file-close-window   h264-640x360.mp4  640x360 30 --rotation 270 --close-window @10)
# Four windows at once, four formats (RGB32 a texture, YUY2 and Motion JPEG's YV12
# converted by the library, RGB24 the copy path), each with its own graph and
# presenter, each window's line and picture checked.
e2e_file_case(win64 windows-4-formats   rgb32-320x240.avi 320x240 30 --windows 4 --window 480x360 --rotation 90
              --file ${E2E_MEDIA}/yuy2-320x240.avi --file ${E2E_MEDIA}/mjpeg-320x240.avi --file ${E2E_MEDIA}/rgb24-320x240.avi)
# The host's layout (VexturnSetLayout after LoadVexturn, or --layout while playing).
# Without a call the picture is what it always was, also where a letterboxed picture
# does not reach the window's top at 90 degrees: squeezed towards its own top edge. The
# layout that every allocator starts with, set explicitly, draws the same.
e2e_case(win64 r90-squeeze-letterboxed-tall --rotation 90 --video 1280x720 --window 400x1000 --margin 100 --frames 10)
e2e_case(win64 layout-default-explicit      --rotation 90 --video 1280x720 --window 400x1000 --margin 100 --frames 10
         --fit letterbox --margin-mode squeeze --background FFFFFF)
# MARGIN_FIT lays the picture out above the margin strip with its aspect kept, at
# every rotation; the bands and the strip are the background colour.
e2e_case(win64 layout-marginfit-r0    --rotation 0   --margin 100 --margin-mode fit --frames 10)
e2e_case(win64 layout-marginfit-r90   --rotation 90  --margin 100 --margin-mode fit --frames 10)
e2e_case(win64 layout-marginfit-r270  --rotation 270 --margin 100 --margin-mode fit --window 600x800 --frames 10)
# Mirrored: turned first, then flipped left to right on screen.
e2e_case(win64 layout-mirror-r0       --rotation 0   --mirror --video 1280x720 --frames 10)
e2e_case(win64 layout-mirror-r270     --rotation 270 --mirror --margin 100 --frames 10)
# A black background, measured in the bands beside the picture and in the margin strip.
e2e_case(win64 layout-black-bands-strip --rotation 90 --margin 100 --margin-mode fit --background 000000 --frames 10)
# The margin counts in window pixels after a resize (the back buffer stretched over the
# new client area): the strip stays 100 pixels high, the aspect kept above it.
e2e_case(win64 layout-marginfit-resize --rotation 0 --margin 100 --margin-mode fit --background 000000 --frames 12
         --resize 1000x700@5)
# Every pixel of each quadrant on the scripted renderer, filled, mirrored and cut to the area.
e2e_case(win64 scripted-layout-fill-mirror-r270 --renderer scripted --rotation 270 --margin 100 --margin-mode fit
         --fit fill --mirror --background 000000 --frames 6)
# FILL and STRETCH cover the area, under MARGIN_FIT at 0 and 90 and under the squeeze at
# 90. The test pattern's quadrants look the same filled or stretched, so these play the
# test card and compare it, laid out as the model says, in blocks of 8 x 8 pixels.
foreach(fit fill stretch)
  e2e_scaled_case(win64 layout-${fit}-r0-marginfit testcard-640x480 testcard-640x480-rgb32.avi 640x480 15
                  --rotation 0 --margin 100 --margin-mode fit --fit ${fit} --window 800x600)
  e2e_scaled_case(win64 layout-${fit}-r90-marginfit testcard-640x480 testcard-640x480-rgb32.avi 640x480 15
                  --rotation 90 --margin 100 --margin-mode fit --fit ${fit} --window 800x600)
  e2e_scaled_case(win64 layout-${fit}-r90-squeeze testcard-640x480 testcard-640x480-rgb32.avi 640x480 15
                  --rotation 90 --margin 100 --fit ${fit} --window 800x600)
endforeach()
e2e_scaled_case(win64 layout-fill-mirror-r270 testcard-640x480 testcard-640x480-rgb32.avi 640x480 15
                --rotation 270 --mirror --fit fill --background 000000 --window 1000x500)
# Layouts changed while a real file plays, the keys left out kept; with --repaint each is
# drawn at once, whether or not a frame follows.
e2e_file_case(win64 file-layout-while-playing h264-640x360.mp4 640x360 30 --rotation 90 --margin 100
              --layout fit=fill,margin=fit,background=000000@8 --layout mirror=1,fit=letterbox@18 --repaint)
# Paused, the layout changed and repainted: the screenshot taken in the pause shows the
# last frame in the new layout.
e2e_case(win64 pause-layout-repaint --rotation 90 --margin 60 --frames 14 --pause 0.5@8
         --layout margin=fit,mirror=1,background=000000@8 --repaint --paused-screenshot)
e2e_file_case(win64 file-pause-layout-repaint h264-640x360.mp4 640x360 30 --rotation 270 --margin 100 --pause 0.5@12
              --layout fit=stretch,margin=fit,background=000000@12 --repaint --paused-screenshot)

# Pixel for pixel in every layout where the picture is at its own size: the test card
# in a window of its size under every fit, mirrored or not, and under MARGIN_FIT above
# a 100-pixel black strip (640x580 at 0 and 180, 480x740 at 90 and 270).
foreach(rotation 0 90 180 270)
  if(rotation EQUAL 90 OR rotation EQUAL 270)
    set(window 480x640)
    set(window_margin 480x740)
  else()
    set(window 640x480)
    set(window_margin 640x580)
  endif()
  foreach(fit letterbox fill stretch)
    e2e_pixel_case(win64 pixels-testcard-${fit}-r${rotation} testcard-640x480 testcard-640x480-rgb32.avi 640x480 15
                   --rotation ${rotation} --window ${window} --fit ${fit})
    e2e_pixel_case(win64 pixels-testcard-${fit}-mirror-r${rotation} testcard-640x480 testcard-640x480-rgb32.avi 640x480
                   15 --rotation ${rotation} --window ${window} --fit ${fit} --mirror)
  endforeach()
  e2e_pixel_case(win64 pixels-testcard-marginfit-r${rotation} testcard-640x480 testcard-640x480-rgb32.avi 640x480 15
                 --rotation ${rotation} --window ${window_margin} --margin 100 --margin-mode fit --background 000000)
  e2e_pixel_case(win64 pixels-testcard-marginfit-mirror-r${rotation} testcard-640x480 testcard-640x480-rgb32.avi 640x480
                 15 --rotation ${rotation} --window ${window_margin} --margin 100 --margin-mode fit --fit fill --mirror
                 --background 000000)
endforeach()
# Lossless H.264 (YV12) mirrored above the strip, compared with the checker's own
# conversion of the file turned and mirrored likewise.
e2e_pixel_case(win64 pixels-checkerboard-h264-marginfit-mirror-r90 converted
               checkerboard-640x480-h264.mp4 640x480 15 --rotation 90 --window 480x740 --margin 100 --margin-mode fit
               --mirror --background 000000)

# The 32-bit DLL and player: a layout at its own size and one changed while playing.
e2e_pixel_case(win32 pixels-testcard-marginfit-mirror-r270 testcard-640x480 testcard-640x480-rgb32.avi 640x480 15
               --rotation 270 --window 480x740 --margin 100 --margin-mode fit --mirror --background 000000)
e2e_case(win32 layout-while-playing --rotation 90 --margin 100 --frames 20 --layout fit=fill,margin=fit@6
         --layout mirror=1,background=000000@12 --repaint)

# The host's guide's pictures of the layouts (docs/images/layout-*.png are these
# screenshots): the 16:9 test pattern at 90 degrees above a 100-pixel margin in
# 800x600, letterboxed and squeezed as without a layout, filled above the margin,
# fitted above it on black, and mirrored.
e2e_case(win64 layout-picture-letterbox  --rotation 90 --margin 100 --video 1280x720 --frames 10)
e2e_case(win64 layout-picture-fill       --rotation 90 --margin 100 --video 1280x720 --frames 10 --fit fill --margin-mode fit)
e2e_case(win64 layout-picture-marginfit  --rotation 90 --margin 100 --video 1280x720 --frames 10 --margin-mode fit
         --background 000000)
e2e_case(win64 layout-picture-mirror     --rotation 90 --margin 100 --video 1280x720 --frames 10 --margin-mode fit --mirror)

# The playlists last: on a fresh clone ctest starts the cases in this order, so the
# longest ones run once the other lanes have little left to do.
# A playlist of 100 cycles on a real file (graph, renderer, presenter and window built,
# the whole file played, all torn down each time): every cycle's presenter is destroyed
# with it, and the memory growth over the second half is no worse than the renderer's
# own presenter's. Each file plays to its end: a graph stopped a few frames into the
# file grows by a few hundred kilobytes a cycle whoever presents (docs/reliability.md).
e2e_file_case(win64 cycles-100          mjpeg-320x240.avi 320x240 30 --cycles 100 --window 320x240)
e2e_set_timeout(win64 cycles-100 1000)
# The same, shorter, with the library attached to the renderer itself, as a host
# without the player's counting layer does (no frame counts): every presenter destroyed.
e2e_file_case(win64 cycles-direct       mjpeg-320x240.avi 320x240 30 --cycles 20 --window 320x240 --direct)
e2e_set_timeout(win64 cycles-direct 1000)

# What the platform answers a presenter that reads every YUV frame with the CPU and
# converts it itself: the null presenter asks for plain offscreen surfaces in system
# memory (--surface-pool systemmem; the default pool again where the helper refuses
# it), reads each frame presented and holds it against the pattern; the device's
# line says whether dynamic, filterable L8 textures and pixel shader 2.0 are there.
# Each format the renderers hand over: the system's renderer's YV12 (H.264) and YUY2
# (uncompressed), the scripted renderer's YV12, NV12, YUY2 and UYVY; in the default
# pool too, where the frames must hold the pattern (what the renderer's frames come
# in today). The checker notes the answers (check.txt, lines --).
foreach(arch win64 win32)
  e2e_file_case(${arch} surface-pool-systemmem-h264 h264-640x360.mp4 640x360 30 --presenter null --surface-pool systemmem)
  e2e_file_case(${arch} surface-pool-systemmem-yuy2-file yuy2-320x240.avi 320x240 30 --presenter null
                --surface-pool systemmem)
  foreach(format yv12 nv12 yuy2 uyvy)
    e2e_case(${arch} surface-pool-systemmem-${format} --renderer scripted --format ${format} --frames 6 --presenter null
             --surface-pool systemmem)
  endforeach()
endforeach()
e2e_file_case(win64 surface-pool-default-h264 h264-640x360.mp4 640x360 30 --presenter null --surface-pool default)
e2e_file_case(win64 surface-pool-default-yuy2-file yuy2-320x240.avi 320x240 30 --presenter null --surface-pool default)
foreach(format yv12 nv12 yuy2 uyvy)
  e2e_case(win64 surface-pool-default-${format} --renderer scripted --format ${format} --frames 6 --presenter null
           --surface-pool default)
endforeach()

# Colours a wrong choice of matrix or range fails: clips of eight flat patches of known
# sRGB values (e2e/media/make_media.sh), H.264 BT.601 at 640x360, H.264 BT.709 at
# 1280x720 and Motion JPEG in full range with the host's FULL, at 0, 90 and 270
# degrees, laid out as the model says (e2e_colour_case); each patch's centre on screen
# against ffmpeg's own RGB decode of the file with the file's matrix and range, and
# against the checker's own conversion of its samples, within 3 levels per channel. The
# trace shows every frame drawn in one pass through the library's shader
# (VEXTURN_E2E_YUV_WAY).
foreach(rotation 0 90 270)
  foreach(clip "h264-bt601;patches-h264-bt601-640x360.mp4;640x360;"
               "h264-bt709;patches-h264-bt709-1280x720.mp4;1280x720;"
               "mjpeg-full;patches-mjpeg-640x360.avi;640x360;--color-space;auto,full")
    list(POP_FRONT clip tag file size)
    e2e_drawn_by(${VEXTURN_E2E_YUV_WAY} e2e_colour_case win64 colours-${tag}-r${rotation} ${file} ${size} 15
                 --rotation ${rotation} ${clip})
  endforeach()
endforeach()
# The scripted renderer's pattern at HD size is written in BT.601: the host says so.
e2e_case(win64 scripted-yv12-hd-bt601 --renderer scripted --format yv12 --video 1280x720 --rotation 270
         --color-space bt601,limited --frames 6)
# The lossless H.264 test card (BT.601, limited range) turned at its own size, compared
# whole with ffmpeg's own RGB decode of the file: a mean error per channel of at most
# 1.1. Fixed from the first measurement of the library's picture against that decode:
# 0.970 mean per channel at 90 degrees (0.971 upright), the same on wined3d and DXVK,
# all of it along colour edges, where ffmpeg's chroma filter is not the shader's (the
# pixel cases above hold the same picture within 3 levels of the checker's own
# conversion with the chroma interpolated: 0.035 mean); the bound leaves about a tenth
# of a level for rounding.
e2e_drawn_by(${VEXTURN_E2E_YUV_WAY} e2e_bilinear_case win64 colours-testcard-h264-r90
             testcard-640x480-h264.mp4.rgb testcard-640x480-h264.mp4 640x480 15 1.1 --rotation 90 --window 480x640)


# VexturnCapture (--capture), each capture held to what the checker knows of the same
# moment (capture_checks.h). The picture taken in a pause beside the paused screenshot
# is that screenshot exactly: upright (with a capture before the first frame, which
# finds nothing), turned at 90 above a MARGIN_FIT margin on black, turned at 270 and
# mirrored; after a resize without a new device, the screenshot is the capture (at
# the back buffer's size) stretched over the client area.
e2e_case(win64 capture-picture-r0 --rotation 0 --frames 12 --pause 0.5@8 --paused-screenshot
         --capture picture@0 before-first.bmp --capture picture@8 picture.bmp)
e2e_case(win64 capture-picture-r90-marginfit --rotation 90 --margin 100 --margin-mode fit --background 000000
         --frames 12 --pause 0.5@8 --paused-screenshot --capture picture@8 picture.bmp)
e2e_case(win64 capture-picture-r270-mirror --rotation 270 --mirror --margin 100 --frames 12 --pause 0.5@8
         --paused-screenshot --capture picture@8 picture.bmp)
e2e_case(win64 capture-picture-resized --rotation 90 --margin 60 --frames 12 --resize 1000x500@5 --pause 0.5@8
         --paused-screenshot --capture picture@8 picture.bmp)
# The frame as decoded: the RGB32 test card at an odd size and the checkerboard, at 0
# and 90, exactly their stills; the picture beside it is the still laid out.
e2e_pixel_case(win64 capture-testcard-odd-r0 testcard-321x241 testcard-321x241-rgb32.avi 321x241 15 --rotation 0
               --window 321x241 --capture frame@8 frame.bmp --capture picture@8 picture.bmp)
e2e_pixel_case(win64 capture-testcard-odd-r90 testcard-321x241 testcard-321x241-rgb32.avi 321x241 15 --rotation 90
               --window 241x321 --capture frame@8 frame.bmp --capture picture@8 picture.bmp)
e2e_pixel_case(win64 capture-checkerboard-r90 checkerboard-640x480 checkerboard-640x480-rgb32.avi 640x480 15
               --rotation 90 --window 480x640 --capture frame@8 frame.bmp)
# H.264 (YV12, the library's own conversion): frame and picture in a pause against the
# checker's conversion of the file's samples and against the paused screenshot.
e2e_colour_case(win64 capture-colours-h264 patches-h264-bt601-640x360.mp4 640x360 15 --rotation 90 --pause 0.5@8
                --paused-screenshot --capture frame@8 frame.bmp --capture picture@8 picture.bmp)
# The scripted renderer's three buffers: a capture before frame 8 shows buffer 1 (frame
# 7's), not the last one drawn (frame 11's, buffer 2); one before frame 0 finds nothing.
e2e_case(win64 capture-scripted-buffers --renderer scripted --buffers 3 --rotation 90 --margin 40 --frames 12
         --capture picture@0 before-first.bmp --capture frame@8 frame.bmp --capture picture@8 picture.bmp)
# The 32-bit DLL and player.
e2e_case(win32 capture-picture-r270-mirror --rotation 270 --mirror --margin 100 --frames 12 --pause 0.5@8
         --paused-screenshot --capture picture@0 before-first.bmp --capture picture@8 picture.bmp
         --capture frame@8 frame.bmp)
