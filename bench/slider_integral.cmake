# The integrating slider read over a long clip: check-outs and time per call by frame.
fx_benchmark(slider_integral slider_integral.cpp DEPS fx_plugin)
