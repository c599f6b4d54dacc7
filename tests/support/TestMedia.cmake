# Small clips made with ffmpeg, for tests that play files through the platform's File Source
# (Async), splitter and decoder: 1 s of a 25 fps test picture, 160 x 120, unless an entry
# names its length in seconds after a second "=". Beside them a clip of sound alone and a
# file that is no media at all. They are built into <build>/testmedia; TestMediaPath finds
# them there.
find_program(QMV_FFMPEG ffmpeg REQUIRED)
set(QMV_TEST_MEDIA_DIR ${CMAKE_BINARY_DIR}/testmedia)
set(QMV_TEST_CLIPS
    "rgb24.avi=-c:v rawvideo -pix_fmt bgr24"
    "yuy2.avi=-c:v rawvideo -pix_fmt yuyv422"
    "mjpeg.avi=-c:v mjpeg -q:v 3"
    "mpeg4.avi=-c:v mpeg4 -q:v 5"
    "h264.mp4=-c:v libx264 -preset ultrafast -pix_fmt yuv420p"
    "h264.mkv=-c:v libx264 -preset ultrafast -pix_fmt yuv420p"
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
add_custom_command(
    OUTPUT ${QMV_TEST_MEDIA_DIR}/notmedia.mp4
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QMV_TEST_MEDIA_DIR}
    COMMAND ${CMAKE_COMMAND} -E echo "no media here" > ${QMV_TEST_MEDIA_DIR}/notmedia.mp4
    COMMENT "Making test file notmedia.mp4")
list(APPEND QMV_TEST_CLIP_FILES ${QMV_TEST_MEDIA_DIR}/sound.wav ${QMV_TEST_MEDIA_DIR}/notmedia.mp4)
add_custom_target(qmvtestmedia ALL DEPENDS ${QMV_TEST_CLIP_FILES})
