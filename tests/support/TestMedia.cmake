# Small clips made with ffmpeg, for tests that play files through the platform's File Source
# (Async), splitter and decoder: 1 s of a 25 fps test picture, 160 x 120, unless an entry
# names its length in seconds after a second "=" (the AV1 ones for a platform without their
# decoder). Beside them a clip of sound alone, one with a gap of its own and a file that is
# no media at all. They are built into <build>/testmedia; TestMediaPath finds them there.
find_program(QMV_FFMPEG ffmpeg REQUIRED)
set(QMV_TEST_MEDIA_DIR ${CMAKE_BINARY_DIR}/testmedia)
set(QMV_TEST_CLIPS
    "rgb24.avi=-c:v rawvideo -pix_fmt bgr24"
    "yuy2.avi=-c:v rawvideo -pix_fmt yuyv422"
    "mjpeg.avi=-c:v mjpeg -q:v 3"
    "mpeg4.avi=-c:v mpeg4 -q:v 5"
    "h264.mp4=-c:v libx264 -preset ultrafast -pix_fmt yuv420p"
    "h264.mkv=-c:v libx264 -preset ultrafast -pix_fmt yuv420p"
    "av1.mkv=-c:v libaom-av1 -cpu-used 8"
    "av1.mp4=-c:v libaom-av1 -cpu-used 8"
    "yuy2-8s.avi=-c:v rawvideo -pix_fmt yuyv422=8")
set(QMV_TEST_CLIP_FILES)
foreach(clip ${QMV_TEST_CLIPS})
    string(REPLACE "=" ";" parts "${clip}")
    list(GET parts 0 name)
    list(GET parts 1 codec)
    set(seconds 1)
    list(LENGTH parts part_count)
    if(part_count GREATER 2)
        list(GET parts 2 seconds)
    endif()
    separate_arguments(codec_args UNIX_COMMAND "${codec}")
    set(output ${QMV_TEST_MEDIA_DIR}/${name})
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QMV_TEST_MEDIA_DIR}
        COMMAND ${QMV_FFMPEG} -nostdin -y -loglevel error -f lavfi
                -i testsrc=size=160x120:rate=25 -t ${seconds} ${codec_args} ${output}
        COMMENT "Making test clip ${name}")
    list(APPEND QMV_TEST_CLIP_FILES ${output})
endforeach()
add_custom_command(
    OUTPUT ${QMV_TEST_MEDIA_DIR}/sound.wav
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QMV_TEST_MEDIA_DIR}
    COMMAND ${QMV_FFMPEG} -nostdin -y -loglevel error -f lavfi -i sine=duration=1
            ${QMV_TEST_MEDIA_DIR}/sound.wav
    COMMENT "Making test clip sound.wav")
# Frames 10 to 14 left out, the others keeping their times: a variable frame rate with a
# gap of 5 frames in the clip itself.
add_custom_command(
    OUTPUT ${QMV_TEST_MEDIA_DIR}/gap.mkv
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QMV_TEST_MEDIA_DIR}
    COMMAND ${QMV_FFMPEG} -nostdin -y -loglevel error -f lavfi -i testsrc=size=160x120:rate=25
            -t 1 -vf "select=not(between(n\\,10\\,14))" -fps_mode passthrough -c:v libx264
            -preset ultrafast -pix_fmt yuv420p ${QMV_TEST_MEDIA_DIR}/gap.mkv
    COMMENT "Making test clip gap.mkv"
    VERBATIM)
add_custom_command(
    OUTPUT ${QMV_TEST_MEDIA_DIR}/notmedia.mp4
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QMV_TEST_MEDIA_DIR}
    COMMAND ${CMAKE_COMMAND} -E echo "no media here" > ${QMV_TEST_MEDIA_DIR}/notmedia.mp4
    COMMENT "Making test file notmedia.mp4")
list(APPEND QMV_TEST_CLIP_FILES ${QMV_TEST_MEDIA_DIR}/sound.wav ${QMV_TEST_MEDIA_DIR}/gap.mkv
     ${QMV_TEST_MEDIA_DIR}/notmedia.mp4)
add_custom_target(qmvtestmedia ALL DEPENDS ${QMV_TEST_CLIP_FILES})

# Marker clips for sound against picture: 10 s of black with one white frame and a 10 ms
# 1 kHz beep at every second, over a quiet 440 Hz tone (a click stands out against it), as
# raw AVI (YUY2 and 16-bit PCM) and as H.264 and AAC in MP4.
set(QMV_MARKER_PICTURE
    "color=c=black:size=160x120:rate=25:duration=10,drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='between(mod(t,1),0,0.02)'")
set(QMV_MARKER_SOUND
    "aevalsrc=exprs='0.1*sin(2*PI*440*t)+0.5*sin(2*PI*1000*t)*between(mod(t,1),0,0.01)':s=48000:d=10")
set(QMV_MARKER_CLIPS
    "marker.avi=-c:v rawvideo -pix_fmt yuyv422 -c:a pcm_s16le"
    "marker.mp4=-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 128k")
set(QMV_MARKER_FILES)
foreach(clip ${QMV_MARKER_CLIPS})
    string(REPLACE "=" ";" parts "${clip}")
    list(GET parts 0 name)
    list(GET parts 1 codec)
    separate_arguments(codec_args UNIX_COMMAND "${codec}")
    add_custom_command(
        OUTPUT ${QMV_TEST_MEDIA_DIR}/${name}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QMV_TEST_MEDIA_DIR}
        COMMAND ${QMV_FFMPEG} -nostdin -y -loglevel error -f lavfi -i ${QMV_MARKER_PICTURE}
                -f lavfi -i ${QMV_MARKER_SOUND} ${codec_args} ${QMV_TEST_MEDIA_DIR}/${name}
        COMMENT "Making test clip ${name}"
        VERBATIM)
    list(APPEND QMV_MARKER_FILES ${QMV_TEST_MEDIA_DIR}/${name})
endforeach()
add_custom_target(qmvmarkermedia ALL DEPENDS ${QMV_MARKER_FILES})
