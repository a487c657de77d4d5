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
/* The mark on proofs in the top row: "加水印" (unticked at every start) and "水印…". */
#define IDC_MARK_CHECK 1012
#define IDC_MARK_BUTTON 1013

/* The mark dialog ("水印"); its buttons are IDOK ("确定") and IDCANCEL ("取消"). */
#define IDD_MARK_DIALOG 104
#define IDC_MARK_FILE_LABEL 1020
#define IDC_MARK_FILE 1021
#define IDC_MARK_BROWSE 1022
#define IDC_MARK_PLACE_LABEL 1023
#define IDC_MARK_PLACE 1024
#define IDC_MARK_SIZE_LABEL 1025
#define IDC_MARK_SIZE 1026
#define IDC_MARK_SIZE_SPIN 1027
#define IDC_MARK_SIZE_UNIT 1028
#define IDC_MARK_OPACITY_LABEL 1029
#define IDC_MARK_OPACITY 1030
#define IDC_MARK_OPACITY_SPIN 1031
#define IDC_MARK_OPACITY_UNIT 1032
#define IDC_MARK_PREVIEW_LABEL 1033
/* The live preview: the sample picture with the mark, or the reason the file cannot be used. */
#define IDC_MARK_PREVIEW 1034

/* Initial data of a dialog template, as the resource type the dialog editors write. */
#define RT_DIALOG_INIT 240
