# Reverses the text on the pasteboard, character by character.
# @ferrule.timeout 10
use utf8;

sub runService {
    my ($pbname) = @_;
    my $text = Pasteboard::read_string($pbname, $Perlink::NSStringPboardType);
    return unless defined $text;
    utf8::decode($text);
    my $reversed = reverse $text;
    utf8::encode($reversed);
    Pasteboard::declare_types($pbname, [$Perlink::NSStringPboardType]);
    Pasteboard::write_string($pbname, $Perlink::NSStringPboardType, $reversed);
}
