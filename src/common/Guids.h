#pragma once
// Every fixed GUID of the module. Generated once; never change a value:
// registrations, stored graphs and scripts depend on them.
#include <guiddef.h>

// The filter class (CLSID_QMVDynRateCtrl), the type library and the automation
// interfaces carry their ids in the IDL, the one place they are written.
#include "QMVDynRateCtrl_h.h"

// {D9CC450B-6228-4FA1-9265-7F197042CCB3} Rate-control property page.
DEFINE_GUID(CLSID_DynRateCtrlPropertyPage, 0xd9cc450b, 0x6228, 0x4fa1, 0x92, 0x65, 0x7f, 0x19, 0x70,
            0x42, 0xcc, 0xb3);

// {D2F2D7FE-7773-43EF-A641-1A99716E9B1D} About page.
DEFINE_GUID(CLSID_DynRateAboutPage, 0xd2f2d7fe, 0x7773, 0x43ef, 0xa6, 0x41, 0x1a, 0x99, 0x71, 0x6e,
            0x9b, 0x1d);

// {0302EEF0-6472-4B15-9908-C0956F1DBE43} The audio tempo filter (QMAAudioTempo.dll).
DEFINE_GUID(CLSID_QMAAudioTempo, 0x0302eef0, 0x6472, 0x4b15, 0x99, 0x08, 0xc0, 0x95, 0x6f, 0x1d,
            0xbe, 0x43);

// {2E5E5141-99BD-4A61-8BF4-153DCFB75D28} The audio tempo filter's rate page.
DEFINE_GUID(CLSID_AudioTempoPropertyPage, 0x2e5e5141, 0x99bd, 0x4a61, 0x8b, 0xf4, 0x15, 0x3d, 0xcf,
            0xb7, 0x5d, 0x28);

// {9882D9AB-E6E1-4CAB-AB0B-4A6926A4EB6F} The audio tempo module's About page.
DEFINE_GUID(CLSID_AudioTempoAboutPage, 0x9882d9ab, 0xe6e1, 0x4cab, 0xab, 0x0b, 0x4a, 0x69, 0x26,
            0xa4, 0xeb, 0x6f);

// {965503AE-98DB-4607-B817-F9A5476CAD5D} Filter category "DERA Video Processors".
DEFINE_GUID(CLSID_VideoProcessorCategory, 0x965503ae, 0x98db, 0x4607, 0xb8, 0x17, 0xf9, 0xa5, 0x47,
            0x6c, 0xad, 0x5d);

// {5017ACBB-6D8A-4546-A358-8D68C97F65E0} Grey-scale video info format block.
DEFINE_GUID(FORMAT_QGRYVideoInfo, 0x5017acbb, 0x6d8a, 0x4546, 0xa3, 0x58, 0x8d, 0x68, 0xc9, 0x7f,
            0x65, 0xe0);

// {48456009-64A8-40D0-85E1-DB49F01BB45E} Media time in upstream terms, never converted by the rate.
DEFINE_GUID(TIME_FORMAT_MEDIA_TIME_ABSOLUTE, 0x48456009, 0x64a8, 0x40d0, 0x85, 0xe1, 0xdb, 0x49,
            0xf0, 0x1b, 0xb4, 0x5e);

// {30E99F51-B68D-437E-9BE3-82644D44BAEE} The maker's own major type.
DEFINE_GUID(MEDIATYPE_QMRT, 0x30e99f51, 0xb68d, 0x437e, 0x9b, 0xe3, 0x82, 0x64, 0x4d, 0x44, 0xba,
            0xee);

// {0573A59D-42B6-478E-924C-53134CA6FC7B} The maker's URL stream major type.
DEFINE_GUID(MEDIATYPE_URL_STREAM, 0x0573a59d, 0x42b6, 0x478e, 0x92, 0x4c, 0x53, 0x13, 0x4c, 0xa6,
            0xfc, 0x7b);

// {0BCCEA16-41F2-4E47-8E54-E4753B26176B} The maker's UDP stream subtype.
DEFINE_GUID(MEDIASUBTYPE_UDPStream, 0x0bccea16, 0x41f2, 0x4e47, 0x8e, 0x54, 0xe4, 0x75, 0x3b, 0x26,
            0x17, 0x6b);

// {B109E926-C84E-41F6-A8A4-4C020F2DB1EF} The rate link that the rate filters of one graph share.
DEFINE_GUID(IID_IQMRateLink, 0xb109e926, 0xc84e, 0x41f6, 0xa8, 0xa4, 0x4c, 0x02, 0x0f, 0x2d, 0xb1,
            0xef);

// {2E4BEFB3-B168-4D2F-BDD2-0850B3B42691} A rate filter that can share a rate link.
DEFINE_GUID(IID_IQMRateLinkMember, 0x2e4befb3, 0xb168, 0x4d2f, 0xbd, 0xd2, 0x08, 0x50, 0xb3, 0xb4,
            0x26, 0x91);
