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

# Clips with sound, 4 s: the test picture with a white frame at each second, and a quiet
# 440 Hz tone with a 10 ms beep at each second, 48 kHz stereo; raw (YUY2 and 16-bit PCM in
# AVI) and compressed (H.264 and AAC in MP4, through the platform's decoders).
set(QMV_SOUND_CLIPS
    "sound-yuy2-pcm.avi=-c:v rawvideo -pix_fmt yuyv422 -c:a pcm_s16le"
    "sound-h264-aac.mp4=-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac")
set(QMV_SOUND_CLIP_FILES)
foreach(clip ${QMV_SOUND_CLIPS})
    string(REPLACE "=" ";" parts "${clip}")
    list(GET parts 0 name)
    list(GET parts 1 codec)
    separate_arguments(codec_args UNIX_COMMAND "${codec}")
    set(output ${QMV_TEST_MEDIA_DIR}/${name})
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QMV_TEST_MEDIA_DIR}
        COMMAND ${QMV_FFMPEG} -nostdin -y -loglevel error -f lavfi
                -i testsrc=size=160x120:rate=25 -f lavfi
                -i "aevalsrc=if(lt(mod(t\\,1)\\,0.01)\\,0.5*sin(2*PI*1000*t)\\,0.1*sin(2*PI*440*t)):s=48000:c=stereo"
                -t 4 -vf "drawbox=color=white:t=fill:enable='between(mod(t,1),0,0.04)'"
                ${codec_args} ${output}
        COMMENT "Making test clip ${name}"
        VERBATIM)
    list(APPEND QMV_SOUND_CLIP_FILES ${output})
endforeach()
add_custom_target(qmvsoundmedia ALL DEPENDS ${QMV_SOUND_CLIP_FILES})

# Sound for the audio graph tests, 48 kHz, 2 s: a 440 Hz sine at half scale in every sample
# format, mono and stereo (the two channels identical); stereo whose right channel is the left
# one 24 frames (0.5 ms) later, a cluster of tones so the lag is unique; six channels with
# their own frequencies, harmonics of 110 Hz as the parts of one sound are (one offset for all
# channels keeps them in phase only when they share a period); silence; a sine whose
# amplitude doubles at 1 s; the stereo sine beside video in an AVI, and that sound alone.
set(QMV_TONE "0.5*sin(2*PI*440*t)")
set(QMV_TONE_CLUSTER "0.08*(sin(2*PI*173*T)+sin(2*PI*419*T)+sin(2*PI*677*T)+sin(2*PI*941*T)+sin(2*PI*1303*T)+sin(2*PI*1709*T)+sin(2*PI*2239*T)+sin(2*PI*2851*T))")
string(REPLACE "T" "t" QMV_CLUSTER_LEFT "${QMV_TONE_CLUSTER}")
string(REPLACE "T" "(t-0.0005)" QMV_CLUSTER_RIGHT "${QMV_TONE_CLUSTER}")
set(QMV_SIX_TONES "0.5*sin(2*PI*220*t)|0.5*sin(2*PI*330*t)|0.5*sin(2*PI*440*t)|0.5*sin(2*PI*550*t)|0.5*sin(2*PI*660*t)|0.5*sin(2*PI*880*t)")
set(QMV_TONE_CLIPS)
set(QMV_TEST_SOUND_FILES)
foreach(codec u8 s16le s24le s32le f32le)
    string(REPLACE "le" "" short ${codec})
    list(APPEND QMV_TONE_CLIPS
         "tone-${short}-mono.wav@aevalsrc=${QMV_TONE}:c=mono@-c:a pcm_${codec}"
         "tone-${short}-stereo.wav@aevalsrc=${QMV_TONE}|${QMV_TONE}:c=stereo@-c:a pcm_${codec}")
endforeach()
list(APPEND QMV_TONE_CLIPS
     "delay-s16-stereo.wav@aevalsrc=${QMV_CLUSTER_LEFT}|${QMV_CLUSTER_RIGHT}:c=stereo@-c:a pcm_s16le"
     "six-s16.wav@aevalsrc=${QMV_SIX_TONES}:c=5.1@-c:a pcm_s16le"
     "silence-s16-stereo.wav@aevalsrc=0|0:c=stereo@-c:a pcm_s16le"
     "step-s16-stereo.wav@aevalsrc=(0.375+0.125*sgn(t-1))*sin(2*PI*440*t)|(0.375+0.125*sgn(t-1))*sin(2*PI*440*t):c=stereo@-c:a pcm_s16le")
foreach(clip ${QMV_TONE_CLIPS})
    string(REPLACE "@" ";" parts "${clip}")
    list(GET parts 0 name)
    list(GET parts 1 source)
    list(GET parts 2 codec)
    separate_arguments(codec_args UNIX_COMMAND "${codec}")
    set(output ${QMV_TEST_MEDIA_DIR}/${name})
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QMV_TEST_MEDIA_DIR}
        COMMAND ${QMV_FFMPEG} -nostdin -y -loglevel error -f lavfi -i "${source}:s=48000:d=2"
                ${codec_args} ${output}
        COMMENT "Making test clip ${name}"
        VERBATIM)
    list(APPEND QMV_TEST_SOUND_FILES ${output})
endforeach()
set(QMV_SOUND_AVI ${QMV_TEST_MEDIA_DIR}/tone-yuy2-s16-stereo.avi)
add_custom_command(
    OUTPUT ${QMV_SOUND_AVI} ${QMV_TEST_MEDIA_DIR}/tone-yuy2-s16-stereo-sound.wav
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QMV_TEST_MEDIA_DIR}
    COMMAND ${QMV_FFMPEG} -nostdin -y -loglevel error -f lavfi -i testsrc=size=160x120:rate=25
            -f lavfi -i "aevalsrc=${QMV_TONE}|${QMV_TONE}:c=stereo:s=48000" -t 2
            -c:v rawvideo -pix_fmt yuyv422 -c:a pcm_s16le ${QMV_SOUND_AVI}
    COMMAND ${QMV_FFMPEG} -nostdin -y -loglevel error -i ${QMV_SOUND_AVI} -vn -c:a copy
            ${QMV_TEST_MEDIA_DIR}/tone-yuy2-s16-stereo-sound.wav
    COMMENT "Making test clip tone-yuy2-s16-stereo.avi"
    VERBATIM)
list(APPEND QMV_TEST_SOUND_FILES ${QMV_SOUND_AVI}
     ${QMV_TEST_MEDIA_DIR}/tone-yuy2-s16-stereo-sound.wav)
add_custom_target(qmvtestsound ALL DEPENDS ${QMV_TEST_SOUND_FILES})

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
