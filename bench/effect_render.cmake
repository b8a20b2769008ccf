fx_benchmark(effect_render effect_render.cpp DEPS fx_shader)
