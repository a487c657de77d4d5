/* Identifiers of the Windows resources and of the main dialog's controls; read by the resource
   script and by the dialog's code. */
#pragma once

#define IDD_ZENTAVOIMAGEDECODE_DIALOG 102
#define IDR_MAINFRAME 128
/* The list of what could not be made, behind the status line's "详情". */
#define IDD_FAILURE_DETAILS 103
#define IDC_FAILURE_LIST 1011

#define IDC_VIEW_RESULTS 1002
/* The captions of the size box: "高(宽)最大值：" before it, "像素" after it. */
#define IDC_MAX_SIDE_LABEL 1003
#define IDC_PIXELS_LABEL 1004
#define IDC_INSTRUCTIONS 1005
#define IDC_PROGRESS 1006
#define IDC_PROGRESS_LABEL 1007
#define IDC_MAX_SIDE 1008
#define IDC_MAKER_LINK 1009
/* The line where a batch tells what went wrong, with its "详情" link. */
#define IDC_BATCH_STATUS 1010

/* Initial data of a dialog template, as the resource type the dialog editors write. */
#define RT_DIALOG_INIT 240
