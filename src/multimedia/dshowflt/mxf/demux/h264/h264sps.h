// One H.264 sequence parameter set (ITU-T H.264 7.3.2.1.1) with its VUI up to the timing
// information, and its decoding from a data partition's bit reader.
#pragma once

#include "h264bitstream.h"

#include <cstdint>

struct VuiParameters {
  int32_t aspect_ratio_info_present_flag;
  int32_t aspect_ratio_idc;
  int32_t sar_width;
  int32_t sar_height;
  int32_t overscan_info_present_flag;
  int32_t overscan_appropriate_flag;
  int32_t video_signal_type_present_flag;
  int32_t video_format;
  int32_t video_full_range_flag;
  int32_t colour_description_present_flag;
  int32_t colour_primaries;
  int32_t transfer_characteristics;
  int32_t matrix_coefficients;
  int32_t chroma_loc_info_present_flag;
  int32_t chroma_sample_loc_type_top_field;
  int32_t chroma_sample_loc_type_bottom_field;
  int32_t timing_info_present_flag;
  uint32_t num_units_in_tick;
  uint32_t time_scale;
  int32_t fixed_frame_rate_flag;
};

// Scaling-list states.
constexpr uint8_t ScalingListDefault = 1; // the default or fall-back list
constexpr uint8_t ScalingListCoded = 2;

constexpr int32_t MaxOffsetsForRefFrame = 255;

// ue(v) values can reach 2^32 - 2: fields are stored saturated at INT32_MAX, and whoever does
// arithmetic on them does it in 64 bits.
struct SeqParameterSet {
  int32_t Valid;
  int32_t profile_idc;
  int32_t constraint_set0_flag;
  int32_t constraint_set1_flag;
  int32_t constraint_set2_flag;
  int32_t constraint_set3_flag;
  int32_t level_idc;
  int32_t seq_parameter_set_id;
  int32_t chroma_format_idc;
  int32_t separate_colour_plane_flag;
  int32_t bit_depth_luma;
  int32_t bit_depth_chroma;
  int32_t qpprime_y_zero_transform_bypass_flag;
  int32_t seq_scaling_matrix_present_flag;
  uint8_t ScalingListState[8];
  uint8_t ScalingList4x4[6][16]; // raster order
  uint8_t ScalingList8x8[2][64]; // raster order
  int32_t log2_max_frame_num_minus4;
  int32_t pic_order_cnt_type;
  int32_t log2_max_pic_order_cnt_lsb_minus4;
  int32_t delta_pic_order_always_zero_flag;
  int32_t offset_for_non_ref_pic;
  int32_t offset_for_top_to_bottom_field;
  int32_t num_ref_frames_in_pic_order_cnt_cycle;
  int32_t offset_for_ref_frame[MaxOffsetsForRefFrame];
  int32_t num_ref_frames;
  int32_t gaps_in_frame_num_value_allowed_flag;
  int32_t pic_width_in_mbs_minus1;
  int32_t pic_height_in_map_units_minus1;
  int32_t frame_mbs_only_flag;
  int32_t mb_adaptive_frame_field_flag;
  int32_t direct_8x8_inference_flag;
  int32_t frame_cropping_flag;
  int32_t frame_crop_left_offset;
  int32_t frame_crop_right_offset;
  int32_t frame_crop_top_offset;
  int32_t frame_crop_bottom_offset;
  int32_t vui_parameters_present_flag;
  VuiParameters vui;
};

// The standard's tables, the default lists in raster order.
extern const int32_t SampleAspectRatios[17][2]; // by aspect_ratio_idc; row 0 unused
extern const uint8_t Default_4x4_Intra[16];
extern const uint8_t Default_4x4_Inter[16];
extern const uint8_t Default_8x8_Intra[64];
extern const uint8_t Default_8x8_Inter[64];
extern const uint8_t ZigZag4x4[16];
extern const uint8_t ZigZag8x8[64];

void ParseSeqParameterSet(Bitstream *Stream, SeqParameterSet *Sps);
void ParseVuiParameters(Bitstream *Stream, VuiParameters *Vui);
void ParseScalingMatrices(Bitstream *Stream, SeqParameterSet *Sps);
// Reads one list into Raster (by zig-zag position); true when the stream asks for the default.
bool ParseScalingList(Bitstream *Stream, uint8_t *Raster, int32_t Entries);
